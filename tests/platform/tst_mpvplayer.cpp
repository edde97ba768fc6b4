// MpvPlayer against real libmpv and the generated test media. The players
// here have no view: their renderer takes the frames off screen (software,
// as this test runs without a GUI application).

#include "LoadWait.h"
#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvPlayer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <clocale>
#include <sys/stat.h>

using namespace velumo;
using velumo::test::loadAndWait;
using velumo::test::settle;
using namespace std::chrono_literals;

// Registers PlayerProfile with QVariant so that profiles_data can use it as a QTest data column
// and profiles can read it back with QFETCH.
Q_DECLARE_METATYPE(velumo::PlayerProfile)

namespace {

// Builds the absolute path of a file in the generated test media folder. VELUMO_TEST_MEDIA_DIR
// must be a string literal because it is pasted in front of "/". The name need not exist: rows ask
// for "no-such-file.mp4" on purpose.
QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

// Lets expectations be written in seconds; for example, seconds(0.05) is the tolerance used below
// for durations.
MediaTime seconds(double s) {
    return mediaTimeFromSeconds(s);
}

// One frame of the 25 fps clips.
constexpr MediaTime kFrame = kUnitsPerSecond / 25;

} // namespace

// Each private slot is one QtTest case, and each *_data slot supplies that case's rows. The test
// cases build their own players, so the only thing they share is the temporary folder m_temp.
class TestMpvPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void emptyPlayer();
    void load_data();
    void load();
    void failedLoadDropsEarlierMedia_data();
    void failedLoadDropsEarlierMedia();
    void switchingFilesKeepsTheNewOne();
    void loadTimesOut();

    void volume_data();
    void volume();
    void playAndStop();
    void reloadStartsAgainAtZero();
    void seekReportsTarget_data();
    void seekReportsTarget();
    void seekOfDroppedMediaIsNotAnswered();
    void loadAsync_data();
    void loadAsync();
    void loadAsyncSuperseded();
    void playlistFile_data();
    void playlistFile();
    void profiles_data();
    void profiles();
    void playToEnd();
    void stillImageStaysShown();
    void seekPastEnd();
    void clearDropsMedia();
    void noWaitForTheCore();
    void unverifiedCertificateFails();

private:
    static void verifyEmpty(const MpvPlayer& player);
    // Holds the files the cases make for themselves: the odd-named and Japanese-named copies of
    // clip.mp4, the playlists and the FIFO. It lives for the whole run, so the data functions copy
    // a file only if it is not there yet.
    QTemporaryDir m_temp;
};

// Runs once, before every other case.
void TestMpvPlayer::initTestCase() {
    // mpv refuses to start under any other numeric locale; QCoreApplication
    // has just set the environment's.
    std::setlocale(LC_NUMERIC, "C");
    // The data functions below write into m_temp, so the run cannot go on without it.
    QVERIFY(m_temp.isValid());
    // Ends the run with one clear message when the generated media are absent, instead of letting
    // every case fail on its own.
    QVERIFY2(QFile::exists(media("clip.mp4")), "test media missing (fixture make_test_media)");
}

// Lists what a player with no media must report. The volume is back at 1.0 here, not the last
// value set. It is used after construction, after failed loads, after clear() and after settle.
void TestMpvPlayer::verifyEmpty(const MpvPlayer& player) {
    QCOMPARE(player.state(), MediaState::Unavailable);
    QCOMPARE(player.fileName(), QString());
    QCOMPARE(player.duration(), MediaTime(0));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.videoSize(), QSizeF(0, 0));
    QCOMPARE(player.volume(), 1.0f);
}

// Checks that a player without media ignores every command.
void TestMpvPlayer::emptyPlayer() {
    MpvPlayer player(QStringLiteral("empty"));
    QVERIFY(player.isValid());
    verifyEmpty(player);

    // None of these calls has media to act on. The second verifyEmpty shows that none of them
    // leaves a trace; in particular, the 0.25 volume is not kept.
    player.play();
    player.setCurrentTime(seconds(1));
    player.setVolume(0.25f);
    player.stop();
    player.clear();
    verifyEmpty(player);
}

// Each row gives a path, whether the load must succeed, the expected duration in seconds and the
// video size in pixels.
void TestMpvPlayer::load_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QSizeF>("size");

    // An odd name must reach mpv as one untouched argument.
    const QString odd = m_temp.filePath(QStringLiteral("it's a \"clip\"; #1, $HOME & é.mp4"));
    // QFile::copy does not overwrite an existing file, so the copy is made only when it is
    // missing.
    if (!QFile::exists(odd))
        QFile::copy(media("clip.mp4"), odd);

    // The audio-only row expects a zero video size. Every failing row expects the empty values
    // from verifyEmpty.
    QTest::newRow("video") << media("clip.mp4") << true << 3.0 << QSizeF(320, 240);
    QTest::newRow("short video") << media("short.mp4") << true << 1.0 << QSizeF(320, 240);
    QTest::newRow("audio only") << media("tone.mp3") << true << 2.0 << QSizeF(0, 0);
    QTest::newRow("odd file name") << odd << true << 3.0 << QSizeF(320, 240);
    QTest::newRow("not media") << media("notmedia.mp4") << false << 0.0 << QSizeF(0, 0);
    QTest::newRow("missing") << media("no-such-file.mp4") << false << 0.0 << QSizeF(0, 0);
    QTest::newRow("folder") << QStringLiteral(VELUMO_TEST_MEDIA_DIR) << false << 0.0
                            << QSizeF(0, 0);
    QTest::newRow("empty path") << QString() << false << 0.0 << QSizeF(0, 0);
}

// Loads with the blocking loadAndWait. Its result and the number of loaded signals must both agree
// with the row's ok.
void TestMpvPlayer::load() {
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(double, duration);
    QFETCH(QSizeF, size);

    MpvPlayer player(QStringLiteral("load"));
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QCOMPARE(loadAndWait(player, path), ok);
    QCOMPARE(loaded.count(), ok ? 1 : 0);

    // A failure must leave the player empty both at once and after settle. If anything mpv reports
    // late revived the media, the second check would catch it.
    if (!ok) {
        verifyEmpty(player);
        // A folder is a playlist to mpv: nothing of it may start later.
        settle(player);
        verifyEmpty(player);
        QCOMPARE(loaded.count(), 0);
        return;
    }
    // A successful load leaves the media paused at zero, reported as Stopped, not Playing.
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.fileName(), path);
    // mp3 encoders pad the end a little.
    QVERIFY2(qAbs(player.duration() - seconds(duration)) <= seconds(0.05),
             qPrintable(QString::number(player.duration())));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.videoSize(), size);
    QCOMPARE(player.volume(), 1.0f);

    // The values are rechecked after settle, so no late report may start playback or move the
    // position.
    settle(player);
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.currentTime(), MediaTime(0));
}

void TestMpvPlayer::failedLoadDropsEarlierMedia_data() {
    QTest::addColumn<QString>("bad");
    QTest::newRow("not media") << media("notmedia.mp4");
    QTest::newRow("missing") << media("no-such-file.mp4");
    QTest::newRow("folder") << QStringLiteral(VELUMO_TEST_MEDIA_DIR);
}

// Replaces a playing clip that has volume 0.5 with a load that fails. The old clip must not
// survive: its name, state, position and volume must all return to the empty values.
void TestMpvPlayer::failedLoadDropsEarlierMedia() {
    QFETCH(QString, bad);

    MpvPlayer player(QStringLiteral("drop"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    player.setVolume(0.5f);
    player.play();
    // Waits up to 5 s until playback has passed 0.2 s, so the earlier media is really running when
    // the bad load comes.
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    // The spy is created after the good load, so it counts only what the bad load emits.
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QVERIFY(!loadAndWait(player, bad));
    verifyEmpty(player);
    settle(player);
    verifyEmpty(player);
    QCOMPARE(loaded.count(), 0);
}

void TestMpvPlayer::switchingFilesKeepsTheNewOne() {
    // The end of the dropped file is reported after the new one started;
    // it must not drop the new one.
    MpvPlayer player(QStringLiteral("switch"));
    // The clip is playing when tone.mp3 is loaded over it.
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    QVERIFY(loadAndWait(player, media("tone.mp3")));
    settle(player);
    // Every value must now come from tone.mp3: no video size, a 2 s duration, and Stopped at zero.
    QCOMPARE(player.fileName(), media("tone.mp3"));
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.videoSize(), QSizeF(0, 0));
    QVERIFY(qAbs(player.duration() - seconds(2.0)) <= seconds(0.05));
    QCOMPARE(player.currentTime(), MediaTime(0));
}

void TestMpvPlayer::loadTimesOut() {
    // mpv waits for a FIFO without a writer to deliver data (and gives up
    // when the load is stopped): the load cannot finish in time.
    const QString fifo = m_temp.filePath(QStringLiteral("stuck.mp4"));
    // Creates a named pipe with mode 0600. The test never opens it for writing.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

    // The 500 ms loadTimeout makes the FIFO load give up quickly; every other option keeps its
    // default.
    MpvPlayer player(QStringLiteral("timeout"), {.loadTimeout = 500ms});
    // A good load comes first, so the timed-out load must also drop media that was already held.
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QVERIFY(!loadAndWait(player, fifo));
    verifyEmpty(player);

    // The late end of the timed-out load must not disturb the player.
    settle(player);
    verifyEmpty(player);
    QCOMPARE(loaded.count(), 0);

    // After a timeout the player still works: the next load succeeds with short.mp4's 1 s
    // duration.
    QVERIFY(loadAndWait(player, media("short.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);
    QVERIFY(qAbs(player.duration() - seconds(1.0)) <= seconds(0.05));
}

// The volume is clamped to the range 0 to 1: 1.5 is read back as 1.0, and -0.5 as 0.0.
void TestMpvPlayer::volume_data() {
    QTest::addColumn<float>("set");
    QTest::addColumn<float>("expected");
    QTest::newRow("0.3") << 0.3f << 0.3f;
    QTest::newRow("silent") << 0.0f << 0.0f;
    QTest::newRow("full") << 1.0f << 1.0f;
    QTest::newRow("above full") << 1.5f << 1.0f;
    QTest::newRow("below silent") << -0.5f << 0.0f;
}

void TestMpvPlayer::volume() {
    QFETCH(float, set);
    QFETCH(float, expected);

    MpvPlayer player(QStringLiteral("volume"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(player.volume(), 1.0f);
    // The clamped value is visible at once, and again after settle.
    player.setVolume(set);
    QCOMPARE(player.volume(), expected);
    settle(player);
    QCOMPARE(player.volume(), expected);

    // Volume belongs to the media: gone with it, fresh for the next one.
    player.clear();
    QCOMPARE(player.volume(), 1.0f);
    // setVolume without media is ignored. The reading stays 1.0, and the next load starts at 1.0,
    // not at 0.5.
    player.setVolume(0.5f);
    QCOMPARE(player.volume(), 1.0f);
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(player.volume(), 1.0f);
}

void TestMpvPlayer::playAndStop() {
    MpvPlayer player(QStringLiteral("play"));
    // The spy is made before the load, so the load's own Stopped report is the first state
    // recorded.
    QSignalSpy states(&player, &IMediaPlayer::stateChanged);
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);

    player.play();
    // play() changes the reported state at once, without waiting for mpv to confirm.
    QCOMPARE(player.state(), MediaState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.3), 5000);
    // The pause from loading, reported late, must not stop it.
    QCOMPARE(player.state(), MediaState::Playing);

    player.stop();
    QCOMPARE(player.state(), MediaState::Stopped);
    settle(player);
    QCOMPARE(player.state(), MediaState::Stopped);
    // After stop() the position is frozen: it is the same across two settles.
    const MediaTime stoppedAt = player.currentTime();
    QVERIFY(stoppedAt > seconds(0.3));
    settle(player);
    QCOMPARE(player.currentTime(), stoppedAt);

    // Exactly three reports are expected: Stopped from the load, then Playing, then Stopped. A
    // late pause report from mpv would add a fourth and fail the comparison.
    QList<MediaState> seen;
    for (const QList<QVariant>& args : std::as_const(states))
        seen << args.at(0).value<MediaState>();
    const QList<MediaState> expected{MediaState::Stopped, MediaState::Playing, MediaState::Stopped};
    QCOMPARE(seen, expected);
}

// Reloading the same file while it plays past 0.5 s must reset the position to 0 and the state to
// Stopped, and both must still hold after settle.
void TestMpvPlayer::reloadStartsAgainAtZero() {
    MpvPlayer player(QStringLiteral("reload"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.5), 5000);

    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
    settle(player);
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
}

// clip.mp4 lasts 3 s, so 2.88 s lies three frames (3 × 40 ms = 0.12 s) before its end. Several
// targets are sent without waiting in between.
void TestMpvPlayer::seekReportsTarget_data() {
    QTest::addColumn<QList<double>>("targets");
    QTest::addColumn<bool>("playing");
    QTest::newRow("paused") << QList<double>{1.5} << false;
    QTest::newRow("paused near the end") << QList<double>{2.88} << false;
    QTest::newRow("back to the start") << QList<double>{2.0, 0.0} << false;
    QTest::newRow("several at once") << QList<double>{2.5, 0.4, 1.2} << false;
    QTest::newRow("playing") << QList<double>{1.0} << true;
}

void TestMpvPlayer::seekReportsTarget() {
    QFETCH(QList<double>, targets);
    QFETCH(bool, playing);

    MpvPlayer player(QStringLiteral("seek"));
    QSignalSpy finished(&player, &IMediaPlayer::seekFinished);
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    if (playing)
        player.play();

    SeekSerial last = 0;
    for (double target : targets) {
        // Each seek returns a serial above the previous one. The player reports the target as its
        // position at once, before mpv has moved.
        const SeekSerial serial = player.seek(seconds(target));
        QVERIFY(serial > last);
        last = serial;
        QCOMPARE(player.currentTime(), seconds(target));
    }
    // The last seek is answered; no answer names a seek never made, and
    // answers only grow.
    QTRY_VERIFY_WITH_TIMEOUT(
        !finished.isEmpty() && finished.last().at(0).value<SeekSerial>() == last, 5000);
    // Walks through every seekFinished answer. Serials must strictly grow and never pass the last
    // one issued. With serials 1 to 3, the answers 1, 3 or just 3 pass, but 3 then 2 fails.
    SeekSerial previous = 0;
    for (const QList<QVariant>& args : std::as_const(finished)) {
        const auto serial = args.at(0).value<SeekSerial>();
        QVERIFY(serial > previous && serial <= last);
        previous = serial;
    }
    // While playing, the position may already be past the target, but it must not lie more than
    // one frame before it.
    if (playing) {
        QVERIFY(player.currentTime() >= seconds(targets.last()) - kFrame);
        QCOMPARE(player.state(), MediaState::Playing);
        // From the target on the position follows playback again.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(targets.last()) + seconds(0.2) &&
                                     player.currentTime() < player.duration(),
                                 5000);
    } else {
        // While paused, the position after settle must lie within one frame (kFrame, 1/25 s) of
        // the last target, and the state must stay Stopped.
        settle(player);
        QVERIFY2(qAbs(player.currentTime() - seconds(targets.last())) <= kFrame,
                 qPrintable(QString::number(player.currentTime())));
        QCOMPARE(player.state(), MediaState::Stopped);
    }
    // Without media nothing is sought.
    player.clear();
    // Without media a seek returns serial 0, a value no real seek gets, since the loop above
    // requires serials above 0.
    QCOMPARE(player.seek(seconds(1)), SeekSerial(0));
}

// A seek to 2 s is still unanswered when short.mp4 replaces clip.mp4. Its answer must never
// arrive, and the new file must start at 0.
void TestMpvPlayer::seekOfDroppedMediaIsNotAnswered() {
    MpvPlayer player(QStringLiteral("seek dropped"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QSignalSpy finished(&player, &IMediaPlayer::seekFinished);
    player.seek(seconds(2));
    QVERIFY(loadAndWait(player, media("short.mp4")));
    settle(player);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(player.currentTime(), MediaTime(0));
}

void TestMpvPlayer::loadAsync_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::newRow("video") << media("clip.mp4") << true;
    QTest::newRow("audio only") << media("tone.mp3") << true;
    QTest::newRow("not media") << media("notmedia.mp4") << false;
    QTest::newRow("missing") << media("no-such-file.mp4") << false;
    QTest::newRow("folder") << QStringLiteral(VELUMO_TEST_MEDIA_DIR) << false;
    QTest::newRow("empty path") << QString() << false;
}

// The Preview profile makes no core until the first load (see profiles_data), so this load also
// creates the core.
void TestMpvPlayer::loadAsync() {
    QFETCH(QString, path);
    QFETCH(bool, ok);

    MpvPlayer player(QStringLiteral("async"), {.profile = PlayerProfile::Preview});
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QSignalSpy failed(&player, &IMediaPlayer::loadFailed);
    player.loadAsync(path);
    // Nothing is reported from within the call, and nothing is held yet.
    QCOMPARE(loaded.count() + failed.count(), 0);
    QCOMPARE(player.state(), MediaState::Unavailable);

    // Waits up to 10 s for either signal, then settles so that a second, unwanted answer would
    // still be counted.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() + failed.count() > 0, 10000);
    settle(player);
    QCOMPARE(loaded.count(), ok ? 1 : 0);
    QCOMPARE(failed.count(), ok ? 0 : 1);
    if (!ok) {
        // loadFailed's first argument is the path that failed.
        QCOMPARE(failed.at(0).at(0).toString(), path);
        verifyEmpty(player);
        return;
    }
    QCOMPARE(player.fileName(), path);
    QCOMPARE(player.state(), MediaState::Stopped);
    // Both rows that succeed last longer than 1.9 s: clip.mp4 lasts 3 s and tone.mp3 lasts 2 s.
    QVERIFY(player.duration() > seconds(1.9));
}

// Three asynchronous loads in a row: only the last one may report. Even notmedia.mp4's failure
// must stay silent.
void TestMpvPlayer::loadAsyncSuperseded() {
    MpvPlayer player(QStringLiteral("async superseded"), {.profile = PlayerProfile::Preview});
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QSignalSpy failed(&player, &IMediaPlayer::loadFailed);
    player.loadAsync(media("clip.mp4"));
    player.loadAsync(media("notmedia.mp4"));
    player.loadAsync(media("short.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 10000);
    settle(player);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(player.fileName(), media("short.mp4"));

    // A blocking load supersedes a running asynchronous one.
    player.loadAsync(media("tone.mp3"));
    // Here the blocking load of clip.mp4 must win over the pending asynchronous load of tone.mp3,
    // and neither may report a failure.
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    settle(player);
    QCOMPARE(player.fileName(), media("clip.mp4"));
    QCOMPARE(failed.count(), 0);
}

// Each row lists the playlist entries and the entry that should play. An empty expectation means
// the load must fail.
void TestMpvPlayer::playlistFile_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("plays");
    QTest::newRow("one clip") << QStringList{media("clip.mp4")} << media("clip.mp4");
    // The two entries that cannot play come first. The load must fall through to short.mp4, and
    // clip.mp4 after it must never start.
    QTest::newRow("first entries do not play")
        << QStringList{media("no-such-file.mp4"), media("notmedia.mp4"), media("short.mp4"),
                       media("clip.mp4")}
        << media("short.mp4");
    QTest::newRow("nothing plays")
        << QStringList{media("no-such-file.mp4"), media("notmedia.mp4")} << QString();
    QTest::newRow("empty") << QStringList{} << QString();
    // Entries as encoded file URLs: a space and a Japanese name.
    const QString japanese = m_temp.filePath(QStringLiteral("動画 クリップ.mp4"));
    if (!QFile::exists(japanese))
        QFile::copy(media("clip.mp4"), japanese);
    // toEncoded percent-encodes the space and the non-ASCII characters, so both entry lines are
    // plain ASCII. The expected value is the decoded local path.
    QTest::newRow("file URLs")
        << QStringList{QString::fromLatin1(
                           QUrl::fromLocalFile(media("no-such-file.mp4")).toEncoded()),
                       QString::fromLatin1(QUrl::fromLocalFile(japanese).toEncoded())}
        << japanese;
}

void TestMpvPlayer::playlistFile() {
    QFETCH(QStringList, entries);
    QFETCH(QString, plays);

    // One playlist per row, named after the data tag, for example "list one clip.m3u8".
    const QString list =
        m_temp.filePath(QStringLiteral("list %1.m3u8").arg(QTest::currentDataTag()));
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes the header, then one entry per line. Closing the QFile at the end of the block
        // puts all data on disk before mpv reads it.
        file.write("#EXTM3U\n");
        for (const QString& entry : std::as_const(entries))
            file.write(QFile::encodeName(entry) + "\n");
    }

    // The 5 s timeout gives mpv time to try the entries that fail before it reaches one that
    // plays.
    MpvPlayer player(QStringLiteral("playlist"), {.loadTimeout = 5000ms});
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    const bool ok = !plays.isEmpty();
    QCOMPARE(loadAndWait(player, list), ok);
    QCOMPARE(loaded.count(), ok ? 1 : 0);
    if (!ok) {
        verifyEmpty(player);
        settle(player);
        verifyEmpty(player);
        return;
    }
    // fileName reports the playlist's path, not the path of the entry that plays.
    QCOMPARE(player.fileName(), list);
    // short.mp4 lasts 1 s; every other row plays a copy of clip.mp4, which lasts 3 s.
    const MediaTime expected = seconds(plays == media("short.mp4") ? 1.0 : 3.0);
    QVERIFY2(qAbs(player.duration() - expected) <= seconds(0.05),
             qPrintable(QString::number(player.duration())));
    QCOMPARE(player.videoSize(), QSizeF(320, 240));

    // It plays to its end and stays there; later entries do not start.
    QSignalSpy ended(&player, &IMediaPlayer::endOfFile);
    // Starts 0.3 s before the end, so endOfFile arrives quickly.
    player.seek(player.duration() - seconds(0.3));
    player.play();
    QVERIFY(ended.wait(10000));
    settle(player);
    QCOMPARE(player.fileName(), list);
    // The position rests at the end, and loaded still counts 1. In the second row, clip.mp4, which
    // follows short.mp4, must not have started.
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(loaded.count(), 1);
}

// coreAtOnce says whether the constructor already made the mpv core; only Main does. muted holds
// for Preview and ViewWindow. audio says whether an audio track is allowed.
void TestMpvPlayer::profiles_data() {
    QTest::addColumn<PlayerProfile>("profile");
    QTest::addColumn<bool>("coreAtOnce");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("audio");
    QTest::newRow("main") << PlayerProfile::Main << true << false << true;
    QTest::newRow("preview") << PlayerProfile::Preview << false << true << true;
    QTest::newRow("view window") << PlayerProfile::ViewWindow << false << true << false;
    QTest::newRow("snapshot") << PlayerProfile::Snapshot << false << false << false;
}

void TestMpvPlayer::profiles() {
    QFETCH(PlayerProfile, profile);
    QFETCH(bool, coreAtOnce);
    QFETCH(bool, muted);
    QFETCH(bool, audio);

    MpvPlayer player(QStringLiteral("profile"), {.profile = profile});
    // Every profile has a core after its first load, whether it made it at construction or not.
    QCOMPARE(player.hasCore(), coreAtOnce);
    verifyEmpty(player);
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QVERIFY(player.hasCore());
    QVERIFY(player.isValid());
    QCOMPARE(player.muted(), muted);
    QCOMPARE(player.audioTrackAllowed(), audio);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.3), 5000);
    // Some output (the null one at least) plays the sound; none is opened
    // without an audio stream.
    QCOMPARE(!player.audioOutput().isEmpty(), audio);
    // The volume still works for muted players.
    player.setVolume(0.5f);
    // The volume is kept and read back even when the player is muted.
    QCOMPARE(player.volume(), 0.5f);

    // A player that shows a file for a moment keeps little of it; the main
    // one keeps mpv's cache for slow sources.
    const bool brief = profile != PlayerProfile::Main;
    // property reads mpv options as strings. Main keeps cache "auto"; every other profile has
    // cache "no" and demuxer-max-back-bytes "0".
    QCOMPARE(player.property("cache"), brief ? QString("no") : QString("auto"));
    QCOMPARE(player.property("demuxer-max-back-bytes") == QLatin1String("0"), brief);
    if (brief)
        QCOMPARE(player.property("demuxer-max-bytes"), QString("8388608"));
    // Every player checks certificates, against the system's authorities.
    QCOMPARE(player.property("tls-verify"), QString("yes"));
    // All four profiles expect the same TLS options.
    QCOMPARE(player.property("tls-ca-file"), QString("/etc/ssl/certs/ca-certificates.crt"));
}

void TestMpvPlayer::playToEnd() {
    MpvPlayer player(QStringLiteral("end"));
    QVERIFY(loadAndWait(player, media("short.mp4")));
    QSignalSpy ended(&player, &IMediaPlayer::endOfFile);
    player.play();
    // Waits up to 10 s for endOfFile while short.mp4 plays.
    QVERIFY(ended.wait(10000));
    QCOMPARE(player.currentTime(), player.duration());
    QVERIFY(player.duration() > 0);
    // Right after the end the state need not be Stopped yet, only not Playing. After settle it
    // must be Stopped, and endOfFile must have been emitted exactly once.
    QVERIFY(player.state() != MediaState::Playing);

    settle(player);
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(ended.count(), 1);

    // At the end, play() cannot run on; a seek back makes it play again.
    player.play();
    QCOMPARE(player.state(), MediaState::Stopped);
    settle(player);
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.currentTime(), player.duration());

    // setCurrentTime(0) moves back to the start without starting playback.
    player.setCurrentTime(0);
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
    player.play();
    QCOMPARE(player.state(), MediaState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(
        player.currentTime() > seconds(0.2) && player.currentTime() < player.duration(), 5000);
}

void TestMpvPlayer::stillImageStaysShown() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("still.png"));
    // A solid green 320×240 image; the PNG has no duration, so duration and position are both 0.
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QVERIFY(green.save(path));

    MpvPlayer player(QStringLiteral("still"));
    QSignalSpy ended(&player, &IMediaPlayer::endOfFile);
    QVERIFY(loadAndWait(player, path));
    QCOMPARE(player.duration(), MediaTime(0));
    QCOMPARE(player.currentTime(), MediaTime(0));
    player.play();
    QCOMPARE(player.state(), MediaState::Playing);
    // Longer than mpv shows an image by default before it ends it.
    QTest::qWait(2500);
    settle(player);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(player.state(), MediaState::Playing);
    QCOMPARE(player.fileName(), path);
    QCOMPARE(player.videoSize(), QSizeF(320, 240));
    // Renders the frame scaled to 160×120 and reads the centre pixel (80, 60). The thresholds
    // allow for the scaling and colour conversion of an image filled with (0, 200, 0).
    const QImage frame = player.renderFrame(QSize(160, 120));
    QVERIFY(!frame.isNull());
    const QColor centre = frame.pixelColor(80, 60);
    QVERIFY2(centre.green() > 150 && centre.red() < 60 && centre.blue() < 60,
             qPrintable(centre.name()));
}

// A target 5 s past the end is clamped to the duration at once, and it stays there after settle.
void TestMpvPlayer::seekPastEnd() {
    MpvPlayer player(QStringLiteral("past end"));
    QVERIFY(loadAndWait(player, media("short.mp4")));
    player.setCurrentTime(player.duration() + seconds(5));
    QCOMPARE(player.currentTime(), player.duration());
    settle(player);
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), MediaState::Stopped);

    // Nothing to run on to.
    player.play();
    QCOMPARE(player.state(), MediaState::Stopped);
    settle(player);
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), MediaState::Stopped);
}

// clear() must emit exactly one stateChanged, Unavailable, before it returns.
void TestMpvPlayer::clearDropsMedia() {
    MpvPlayer player(QStringLiteral("clear"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    QSignalSpy states(&player, &IMediaPlayer::stateChanged);
    player.clear();
    verifyEmpty(player);
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).value<MediaState>(), MediaState::Unavailable);
    settle(player);
    verifyEmpty(player);

    // A cleared player can load again.
    QVERIFY(loadAndWait(player, media("short.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);
}

// Runs the cases with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpvplayer.moc"

// The core can be busy for hundreds of milliseconds while it opens a file;
// nothing the player does on the GUI thread waits for it: loads one after
// another (damaged files and a playlist among them), play, stop, volume and
// seeks straight after each load.
void TestMpvPlayer::noWaitForTheCore() {
    // The playlist's first entry fails and its second, short.mp4, plays, so loading it succeeds.
    const QString list = m_temp.filePath(QStringLiteral("waits.m3u8"));
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QFile::encodeName(media("notmedia.mp4")) + "\n" +
                           QFile::encodeName(media("short.mp4")) + "\n") > 0);
    }
    // Main makes its core in the constructor and Snapshot on its first load; both are checked.
    for (const PlayerProfile profile : {PlayerProfile::Main, PlayerProfile::Snapshot}) {
        MpvPlayer player(QStringLiteral("waits"), {.profile = profile});
        QSignalSpy loaded(&player, &IMediaPlayer::loaded);
        QSignalSpy failed(&player, &IMediaPlayer::loadFailed);
        // The first load of a player that makes its core then: its set-up
        // is not counted.
        QVERIFY(loadAndWait(player, media("short.mp4")));
        // guiThreadWaits is a process-wide counter. Only its growth over the loop is compared, and
        // it must be 0.
        const std::uint64_t before = MpvHandle::guiThreadWaits();
        // Counting the first short.mp4 load, loaded must reach 5 (short, clip, red, list, clip)
        // and loadFailed 1 (notmedia.mp4), as checked at the end.
        const QStringList files{media("clip.mp4"), media("notmedia.mp4"), media("red.mp4"), list,
                                media("clip.mp4")};
        for (const QString& file : files) {
            // Takes the answer count before each load and waits up to 20 s for one more, so every
            // load is answered before the next starts.
            const qsizetype answers = loaded.count() + failed.count();
            player.loadAsync(file);
            // play() is called straight after loadAsync, before any answer.
            player.play();
            QVERIFY(
                QTest::qWaitFor([&] { return loaded.count() + failed.count() > answers; }, 20000));
            // A failed load leaves the player Unavailable, and the remaining calls apply only to
            // loaded media.
            if (player.state() == MediaState::Unavailable)
                continue;
            player.seek(seconds(0.5));
            player.setVolume(0.4f);
            QCOMPARE(player.volume(), 0.4f);
            player.play();
            player.stop();
            player.play();
            QTest::qWait(100);
        }
        settle(player);
        QCOMPARE(MpvHandle::guiThreadWaits() - before, std::uint64_t(0));
        QCOMPARE(loaded.count(), 5);
        QCOMPARE(failed.count(), 1);
    }
}

// A secure server whose certificate no authority vouches for (made here,
// self-signed): every player refuses it, and says why.
void TestMpvPlayer::unverifiedCertificateFails() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess make;
    make.start(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(make.waitForFinished(30000));
    QCOMPARE(make.exitCode(), 0);
    // Puts clip.mp4 into the folder the server serves.
    QVERIFY(QFile::copy(media("clip.mp4"), dir.filePath(QStringLiteral("clip.mp4"))));

    // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
    // block, releasing that port for openssl.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    // Serves the files of its working folder.
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("openssl"),
                 {"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port), "-cert", cert,
                  "-key", key, "-WWW", "-quiet"});
    QVERIFY(server.waitForStarted(10000));
    // waitForStarted only shows that the process runs. Connecting every 500 ms for up to 10 s
    // shows that it accepts connections.
    const auto listening = [port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(500);
    };
    QVERIFY(QTest::qWaitFor(listening, 10000));
    const QString url = QStringLiteral("https://127.0.0.1:%1/clip.mp4").arg(port);

    for (const PlayerProfile profile :
         {PlayerProfile::Main, PlayerProfile::Preview, PlayerProfile::Snapshot}) {
        MpvPlayer player(QStringLiteral("tls"), {.profile = profile, .loadTimeout = 10000ms});
        QSignalSpy failed(&player, &IMediaPlayer::loadFailed);
        QVERIFY(!loadAndWait(player, url));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), url);
        // The second argument of loadFailed tells the cause: Certificate here, and Failed for an
        // ordinary bad file.
        QCOMPARE(failed.at(0).at(1).value<LoadError>(), LoadError::Certificate);
        verifyEmpty(player);
        // Other failures tell no such reason.
        QVERIFY(!loadAndWait(player, media("notmedia.mp4")));
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.at(1).at(1).value<LoadError>(), LoadError::Failed);
    }
    server.terminate();
    // Asks the server to end and waits 5 s. If it is still running, it is killed and waited for
    // again.
    QVERIFY(server.waitForFinished(5000) || (server.kill(), server.waitForFinished(5000)));
}
