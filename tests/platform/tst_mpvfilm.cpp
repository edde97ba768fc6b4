// What a film needs of the mpv player, on real libmpv: frames stepped to
// are the neighbouring frames, subtitles show and hide in the picture, the
// speed reaches mpv with the pitch kept, subtitles use a Japanese font.

#include "ContextFor.h"
#include "FrameCompare.h"
#include "LoadWait.h"
#include "platform/api/IDialogs.h"
#include "platform/mpv/MpvPlayer.h"
#include "playback/SubtitleFiles.h"
#include "playback/Tracks.h"

#include <QFile>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>

using namespace velumo;
using velumo::test::loadAndWait;

namespace {

// Joins the media folder fixed at build time by VELUMO_TEST_MEDIA_DIR with a file name, so the
// tests find their clips wherever they are run from.
QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

// The one timeout, 10 seconds, used by every wait for mpv in this file.
constexpr int kWaitMs = 10000;

void settle(IMediaPlayer& player) {
    // The spy is made before requestSync so that a synced signal sent back quickly is still
    // caught.
    QSignalSpy synced(&player, &IMediaPlayer::synced);
    const std::uint64_t serial = player.requestSync();
    // Earlier syncs may be reported too; only the signal carrying this request's serial counts.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(synced.cbegin(), synced.cend(),
                                         [serial](const QList<QVariant>& args) {
                                             return args.at(0).value<std::uint64_t>() == serial;
                                         }),
                             kWaitMs);
}

// Waits for the seek numbered `serial` (or a later one) to finish.
void waitForSeek(IMediaPlayer& player, QSignalSpy& finished, SeekSerial serial) {
    // A seek that reports serial zero fails the test at once instead of being waited for.
    QVERIFY(serial > 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(finished.cbegin(), finished.cend(),
                                         [serial](const QList<QVariant>& args) {
                                             return args.at(0).value<SeekSerial>() >= serial;
                                         }),
                             kWaitMs);
    // After the finish is seen, a further sync round trip is awaited, so that the next call such
    // as renderFrame comes after it.
    settle(player);
}

// Pixels of the lower third that differ between two pictures of one size.
int differingBelow(const QImage& a, const QImage& b) {
    int count = 0;
    // Only the lower third is scanned, where subtitles are drawn; for a height of 480 that is rows
    // 320 to 479.
    for (int y = a.height() * 2 / 3; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts when its summed channel difference is over 60; (100,100,100) against
            // (130,130,110) sums 30+30+10 = 70 and counts.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) >
                60)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestMpvFilm : public QObject {
    Q_OBJECT
private slots:
    // libmpv needs the C numeric locale, so it is set once before any player is made.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void frameStepsShowTheNeighbouringFrames();
    void subtitlesShowAndHide();
    void speedKeepsThePitch();
    void subtitlesInAJapaneseFont();
    void filesBesideAreListedOnce();
};

void TestMpvFilm::frameStepsShowTheNeighbouringFrames() {
    MpvPlayer player(QStringLiteral("film"));
    QVERIFY(loadAndWait(player, media("moving.mp4")));
    QSignalSpy finished(&player, &IMediaPlayer::seekFinished);
    // Seeks to the time of frame 30 of the moving clip, then checks that the rendered picture is
    // closest to frame 30.
    waitForSeek(player, finished, player.seek(test::movingFrameTime(30)));
    QVERIFY2(test::matchFrame(player.renderFrame(QSize(320, 240)), 30).closest(),
             qPrintable(test::matchFrame(player.renderFrame(QSize(320, 240)), 30).describe()));
    // Playing first shows that a frame step also pauses: the state is Stopped afterwards.
    player.play();
    waitForSeek(player, finished, player.stepFrame(true));
    QCOMPARE(player.state(), MediaState::Stopped);
    const test::FrameMatch next = test::matchFrame(player.renderFrame(QSize(320, 240)), 31);
    QVERIFY2(next.closest(), qPrintable(next.describe()));
    // Two backward steps from frame 31 should land on frame 29.
    waitForSeek(player, finished, player.stepFrame(false));
    waitForSeek(player, finished, player.stepFrame(false));
    const test::FrameMatch back = test::matchFrame(player.renderFrame(QSize(320, 240)), 29);
    QVERIFY2(back.closest(), qPrintable(back.describe()));
    QCOMPARE(player.state(), MediaState::Stopped);
}

void TestMpvFilm::subtitlesShowAndHide() {
    MpvPlayer player(QStringLiteral("film"));
    QVERIFY(loadAndWait(player, media("tracks.mkv")));
    QSignalSpy finished(&player, &IMediaPlayer::seekFinished);
    const QSize size(640, 480);
    // Each picture comes from a fresh seek to two seconds, so a track change is drawn before the
    // frame is taken.
    const auto pictureAt2s = [&] {
        waitForSeek(player, finished, player.seek(2 * kUnitsPerSecond));
        return player.renderFrame(size);
    };
    // Track 0 is used as subtitles off, and track 1 as the subtitle embedded in tracks.mkv.
    player.selectSubtitleTrack(0);
    const QImage off = pictureAt2s();
    player.selectSubtitleTrack(1);
    const QImage embedded = pictureAt2s();
    // More than 200 differing pixels in the lower third is taken as a subtitle being drawn.
    QVERIFY2(differingBelow(off, embedded) > 200,
             qPrintable(QString::number(differingBelow(off, embedded))));
    QSignalSpy changed(&player, &IMediaPlayer::tracksChanged);
    // The test waits for tracksChanged. The picture after it must differ from both the off and the
    // embedded picture, so the added file's text is what shows.
    player.addSubtitleFile(media("extra.srt"));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
    const QImage japanese = pictureAt2s();
    QVERIFY(differingBelow(off, japanese) > 200);
    QVERIFY(differingBelow(embedded, japanese) > 200);
    player.selectSubtitleTrack(0);
    // Back on track 0, fewer than 20 differing pixels means the subtitle has gone again.
    QVERIFY(differingBelow(off, pictureAt2s()) < 20);
}

void TestMpvFilm::speedKeepsThePitch() {
    MpvPlayer player(QStringLiteral("film"));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    player.setSpeed(1.5);
    settle(player);
    // property returns mpv's value as text, so the speed is converted and the pitch setting
    // compared as "yes".
    QCOMPARE(player.property("speed").toDouble(), 1.5);
    QCOMPARE(player.property("audio-pitch-correction"), QStringLiteral("yes"));
    // Loading again must bring the speed back to 1.0.
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(player.property("speed").toDouble(), 1.0);
}

void TestMpvFilm::subtitlesInAJapaneseFont() {
    MpvPlayer player(QStringLiteral("film"));
    // The font is read before the skip check, from a player that has loaded nothing yet.
    const QString font = player.property("sub-font");
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    if (japanese.isEmpty())
        QSKIP("no font with Japanese letters is installed (fonts-ipafont-gothic)");
    QVERIFY2(japanese.contains(font, Qt::CaseInsensitive), qPrintable(font));
    // The snapshot player draws them alike (its core starts at its first load).
    MpvPlayer::Config config;
    // The snapshot profile gives a second player, and its sub-font must match the film player's.
    config.profile = PlayerProfile::Snapshot;
    MpvPlayer snapshot(QStringLiteral("snapshot"), config);
    QVERIFY(loadAndWait(snapshot, media("clip.mp4")));
    QCOMPARE(snapshot.property("sub-font"), font);
}

// mpv loads the subtitle files beside a file by itself; the menu lists each
// once, as the track mpv made of it.
void TestMpvFilm::filesBesideAreListedOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString film = dir.filePath(QStringLiteral("film.mp4"));
    QVERIFY(QFile::copy(media("clip.mp4"), film));
    // The one subtitle is copied under two language-tagged names beside the film, making two files
    // for mpv to pick up.
    for (const char* name : {"film.ja.srt", "film.en.srt"})
        QVERIFY(QFile::copy(media("extra.srt"), dir.filePath(QString::fromLatin1(name))));
    const QList<SubtitleFile> beside = subtitleFilesBeside(film);
    // subtitleFilesBeside must find exactly the two copies.
    QCOMPARE(beside.size(), 2);
    MpvPlayer player(QStringLiteral("film"));
    QVERIFY(loadAndWait(player, film));
    QStringList files;
    // Only external subtitle tracks, the ones mpv made from files, are gathered.
    for (const MediaTrack& track : player.tracks()) {
        if (track.kind == TrackKind::Subtitle && track.external)
            files.append(track.file);
    }
    files.sort();
    // The sorted track files are compared with the two paths in the order subtitleFilesBeside gave
    // them.
    QCOMPARE(files, QStringList({beside.at(0).path, beside.at(1).path}));
    // Dialogs that never ask anyone: every message returns the answer passed in, and file or
    // folder choices come back empty.
    class NoDialogs final : public IDialogs {
    public:
        MessageButton message(MessageKind, const QString&, const QList<MessageButton>&,
                              MessageButton answer) override {
            return answer;
        }
        QString openFile(const QString&) override { return {}; }
        QString selectFolder(const QString&) override { return {}; }
        void errorReport(const QString&) override {}
    } dialogs;
    const test::ContextFor c(player, dialogs);
    Tracks tracks(c.context);
    // The film is loaded again after Tracks is built, so that Tracks sees a load happen.
    QVERIFY(loadAndWait(player, film));
    // オフ and the two tracks.
    QCOMPARE(tracks.subtitleChoices().size(), 3);
}

QTEST_MAIN(TestMpvFilm)
#include "tst_mpvfilm.moc"
