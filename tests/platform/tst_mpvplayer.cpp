// MpvPlayer against real libmpv and the generated test media. The players
// here have no view, so files open without their picture.

#include "MpvPlayer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <sys/stat.h>

using namespace velumo;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(velumo::MediaState)

namespace {

QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

MediaTime seconds(double s) {
    return mediaTimeFromSeconds(s);
}

// One frame of the 25 fps clips.
constexpr MediaTime kFrame = kUnitsPerSecond / 25;

// Lets queued mpv events arrive, so stale ones get their chance to do harm.
void settle() {
    QTest::qWait(300);
}

} // namespace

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
    void playToEnd();
    void seekPastEnd();
    void clearDropsMedia();

private:
    static void verifyEmpty(const MpvPlayer& player);
    QTemporaryDir m_temp;
};

void TestMpvPlayer::initTestCase() {
    // mpv refuses to start under any other numeric locale; QCoreApplication
    // has just set the environment's.
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(m_temp.isValid());
    QVERIFY2(QFile::exists(media("clip.mp4")), "test media missing (fixture make_test_media)");
}

void TestMpvPlayer::verifyEmpty(const MpvPlayer& player) {
    QCOMPARE(player.state(), MediaState::Unavailable);
    QCOMPARE(player.fileName(), QString());
    QCOMPARE(player.duration(), MediaTime(0));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.videoSize(), QSizeF(0, 0));
    QCOMPARE(player.volume(), 1.0f);
}

void TestMpvPlayer::emptyPlayer() {
    MpvPlayer player(QStringLiteral("empty"));
    QVERIFY(player.isValid());
    verifyEmpty(player);

    player.play();
    player.setCurrentTime(seconds(1));
    player.setVolume(0.25f);
    player.stop();
    player.clear();
    verifyEmpty(player);
}

void TestMpvPlayer::load_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QSizeF>("size");

    // An odd name must reach mpv as one untouched argument.
    const QString odd = m_temp.filePath(QStringLiteral("it's a \"clip\"; #1, $HOME & é.mp4"));
    if (!QFile::exists(odd))
        QFile::copy(media("clip.mp4"), odd);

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

void TestMpvPlayer::load() {
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(double, duration);
    QFETCH(QSizeF, size);

    MpvPlayer player(QStringLiteral("load"));
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QCOMPARE(player.load(path), ok);
    QCOMPARE(loaded.count(), ok ? 1 : 0);

    if (!ok) {
        verifyEmpty(player);
        // A folder is a playlist to mpv: nothing of it may start later.
        settle();
        verifyEmpty(player);
        QCOMPARE(loaded.count(), 0);
        return;
    }
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.fileName(), path);
    // mp3 encoders pad the end a little.
    QVERIFY2(qAbs(player.duration() - seconds(duration)) <= seconds(0.05),
             qPrintable(QString::number(player.duration())));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.videoSize(), size);
    QCOMPARE(player.volume(), 1.0f);

    settle();
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.currentTime(), MediaTime(0));
}

void TestMpvPlayer::failedLoadDropsEarlierMedia_data() {
    QTest::addColumn<QString>("bad");
    QTest::newRow("not media") << media("notmedia.mp4");
    QTest::newRow("missing") << media("no-such-file.mp4");
    QTest::newRow("folder") << QStringLiteral(VELUMO_TEST_MEDIA_DIR);
}

void TestMpvPlayer::failedLoadDropsEarlierMedia() {
    QFETCH(QString, bad);

    MpvPlayer player(QStringLiteral("drop"));
    QVERIFY(player.load(media("clip.mp4")));
    player.setVolume(0.5f);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QVERIFY(!player.load(bad));
    verifyEmpty(player);
    settle();
    verifyEmpty(player);
    QCOMPARE(loaded.count(), 0);
}

void TestMpvPlayer::switchingFilesKeepsTheNewOne() {
    // The end of the dropped file is reported after the new one started;
    // it must not drop the new one.
    MpvPlayer player(QStringLiteral("switch"));
    QVERIFY(player.load(media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    QVERIFY(player.load(media("tone.mp3")));
    settle();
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
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

    MpvPlayer player(QStringLiteral("timeout"), 500ms);
    QVERIFY(player.load(media("clip.mp4")));
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QVERIFY(!player.load(fifo));
    verifyEmpty(player);

    // The late end of the timed-out load must not disturb the player.
    settle();
    verifyEmpty(player);
    QCOMPARE(loaded.count(), 0);

    QVERIFY(player.load(media("short.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);
    QVERIFY(qAbs(player.duration() - seconds(1.0)) <= seconds(0.05));
}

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
    QVERIFY(player.load(media("clip.mp4")));
    QCOMPARE(player.volume(), 1.0f);
    player.setVolume(set);
    QCOMPARE(player.volume(), expected);
    settle();
    QCOMPARE(player.volume(), expected);

    // Volume belongs to the media: gone with it, fresh for the next one.
    player.clear();
    QCOMPARE(player.volume(), 1.0f);
    player.setVolume(0.5f);
    QCOMPARE(player.volume(), 1.0f);
    QVERIFY(player.load(media("clip.mp4")));
    QCOMPARE(player.volume(), 1.0f);
}

void TestMpvPlayer::playAndStop() {
    MpvPlayer player(QStringLiteral("play"));
    QSignalSpy states(&player, &MpvPlayer::stateChanged);
    QVERIFY(player.load(media("clip.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);

    player.play();
    QCOMPARE(player.state(), MediaState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.3), 5000);
    // The pause from loading, reported late, must not stop it.
    QCOMPARE(player.state(), MediaState::Playing);

    player.stop();
    QCOMPARE(player.state(), MediaState::Stopped);
    settle();
    QCOMPARE(player.state(), MediaState::Stopped);
    const MediaTime stoppedAt = player.currentTime();
    QVERIFY(stoppedAt > seconds(0.3));
    settle();
    QCOMPARE(player.currentTime(), stoppedAt);

    QList<MediaState> seen;
    for (const QList<QVariant>& args : std::as_const(states))
        seen << args.at(0).value<MediaState>();
    const QList<MediaState> expected{MediaState::Stopped, MediaState::Playing, MediaState::Stopped};
    QCOMPARE(seen, expected);
}

void TestMpvPlayer::reloadStartsAgainAtZero() {
    MpvPlayer player(QStringLiteral("reload"));
    QVERIFY(player.load(media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.5), 5000);

    QVERIFY(player.load(media("clip.mp4")));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
    settle();
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
}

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
    QSignalSpy restarted(&player, &MpvPlayer::playbackRestarted);
    QVERIFY(player.load(media("clip.mp4")));
    // The start of playback after loading comes first.
    QVERIFY(restarted.count() > 0 || restarted.wait(5000));
    restarted.clear();
    if (playing)
        player.play();

    for (double target : targets) {
        player.setCurrentTime(seconds(target));
        QCOMPARE(player.currentTime(), seconds(target));
    }
    const MediaTime last = seconds(targets.last());
    QVERIFY(restarted.wait(5000));
    if (playing) {
        QVERIFY(player.currentTime() >= last - kFrame);
        QCOMPARE(player.state(), MediaState::Playing);
        // From the target on the position follows playback again.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > last + seconds(0.2) &&
                                     player.currentTime() < player.duration(),
                                 5000);
    } else {
        settle();
        QVERIFY2(qAbs(player.currentTime() - last) <= kFrame,
                 qPrintable(QString::number(player.currentTime())));
        QCOMPARE(player.state(), MediaState::Stopped);
    }
}

void TestMpvPlayer::playToEnd() {
    MpvPlayer player(QStringLiteral("end"));
    QVERIFY(player.load(media("short.mp4")));
    QSignalSpy ended(&player, &MpvPlayer::endOfFile);
    player.play();
    QVERIFY(ended.wait(10000));
    QCOMPARE(player.currentTime(), player.duration());
    QVERIFY(player.duration() > 0);
    QVERIFY(player.state() != MediaState::Playing);

    settle();
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(ended.count(), 1);

    // At the end, play() cannot run on; a seek back makes it play again.
    player.play();
    settle();
    QVERIFY(player.state() != MediaState::Playing);
    QCOMPARE(player.currentTime(), player.duration());

    player.setCurrentTime(0);
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.state(), MediaState::Stopped);
    player.play();
    QCOMPARE(player.state(), MediaState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(
        player.currentTime() > seconds(0.2) && player.currentTime() < player.duration(), 5000);
}

void TestMpvPlayer::seekPastEnd() {
    MpvPlayer player(QStringLiteral("past end"));
    QVERIFY(player.load(media("short.mp4")));
    QSignalSpy ended(&player, &MpvPlayer::endOfFile);
    player.setCurrentTime(player.duration() + seconds(5));
    QCOMPARE(player.currentTime(), player.duration());
    settle();
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(player.state(), MediaState::Stopped);

    player.play();
    QVERIFY(ended.count() == 1 || ended.wait(5000));
    QCOMPARE(player.currentTime(), player.duration());
    QVERIFY(player.state() != MediaState::Playing);
}

void TestMpvPlayer::clearDropsMedia() {
    MpvPlayer player(QStringLiteral("clear"));
    QVERIFY(player.load(media("clip.mp4")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > seconds(0.2), 5000);

    QSignalSpy states(&player, &MpvPlayer::stateChanged);
    player.clear();
    verifyEmpty(player);
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).value<MediaState>(), MediaState::Unavailable);
    settle();
    verifyEmpty(player);

    QVERIFY(player.load(media("short.mp4")));
    QCOMPARE(player.state(), MediaState::Stopped);
}

QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpvplayer.moc"
