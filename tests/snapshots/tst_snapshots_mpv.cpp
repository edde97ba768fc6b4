// The snapshot commands on real libmpv: pictures come from the players, not
// the screen, and show the frame ffmpeg decodes at the named time better
// than its neighbours.

#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "FrameCompare.h"
#include "LoadWait.h"
#include "platform/mpv/MpvBackend.h"
#include "platform/mpv/PlayerFrameSource.h"
#include "playback/Playlist.h"
#include "snapshots/ChapterCommands.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/Snapshots.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace velumo;
using velumo::test::loadAndWait;

namespace {

constexpr int kWaitMs = 20000;

QString media(const QString& name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + name;
}

// The JPEG at `path` shows frame `n` better than frames n - 1 and n + 1.
void verifyShowsFrame(const QString& path, int n, QSize size) {
    QImage picture;
    QVERIFY2(picture.load(path, "JPG"), qPrintable(path));
    QCOMPARE(picture.size(), size);
    const test::FrameMatch match =
        test::matchFrame(picture.convertToFormat(QImage::Format_RGB32), n);
    QVERIFY2(match.closest(), qPrintable(match.describe()));
}

// The snapshot commands over a shown main view and the hidden snapshot
// player, both real, with a copy of moving.mp4 in a temporary folder.
struct Rig {
    Rig()
        : mainPlayer(backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main)),
          snapshotPlayer(
              backend.createPlayer(QStringLiteral("MediaPlayer_snap"), PlayerProfile::Snapshot)),
          timeText(*mainPlayer),
          snapshots(Snapshots::Deps{context, playing, size, *snapshotPlayer, frames, busy, gate}),
          run(ContinuousRun::Deps{context, playing, size, *snapshotPlayer, frames, keys, clipboard,
                                  busy, gate}) {
        window.resize(480, 360);
        view = backend.createView(*mainPlayer, &window);
        view->widget()->setGeometry(0, 0, 480, 360);
        clip = dir.filePath(QStringLiteral("moving.mp4"));
        QFile::copy(media(QStringLiteral("moving.mp4")), clip);
        playlist.setEntries({clip});
        playlist.select(0);
        playing.folder = dir.path() + QLatin1Char('/');
        playing.stem = QStringLiteral("moving");
    }

    bool start() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !loadAndWait(*mainPlayer, clip))
            return false;
        playing.durationSec = float(double(mainPlayer->duration()) / kUnitsPerSecond);
        playing.unitsPerSecond = float(kUnitsPerSecond); // as a started file sets it
        return true;
    }

    // Seeks the main player to frame `n` and waits until it is drawn.
    bool showFrame(int n) {
        QSignalSpy drawn(view, &IMediaView::seekFrameDrawn);
        const SeekSerial serial = mainPlayer->seek(test::movingFrameTime(n));
        return serial != 0 &&
               QTest::qWaitFor([&] { return view->lastDrawnSeek() >= serial; }, kWaitMs);
    }

    QTemporaryDir dir;
    MpvBackend backend;
    std::unique_ptr<IMediaPlayer> mainPlayer;
    std::unique_ptr<IMediaPlayer> snapshotPlayer;
    QWidget window;
    IMediaView* view = nullptr;
    PlayingFile playing;
    SnapshotSize size;
    Playlist playlist;
    FakeClock clock;
    TimeText timeText;
    PlayerFrameSource frames;
    FakeDialogs dialogs;
    PlaybackContext context{playlist, *mainPlayer, timeText, dialogs};
    FakeBusyState busy;
    CommandGate gate;
    FakeKeyState keys;
    FakeClipboard clipboard;
    Snapshots snapshots;
    ContinuousRun run;
    QString clip;
};

} // namespace

class TestSnapshotsMpv : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullSizeIsTheMainViewsFrame();
    void reducedIsTheSoughtFrame_data();
    void reducedIsTheSoughtFrame();
    void reducedOfAnotherEntryIsNamedByThePlayingFile();
    void continuousRunFiles();
    void chapterRun();
};

void TestSnapshotsMpv::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    for (int n : {29, 30, 31, 76, 77, 78, 159, 160, 161})
        QVERIFY2(!test::movingReference(n).isNull(),
                 "reference frames missing (fixture make_test_media)");
}

// A window lying over the main view plays no part: the picture is the
// player's.
void TestSnapshotsMpv::fullSizeIsTheMainViewsFrame() {
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.showFrame(77));
    QWidget cover;
    cover.setStyleSheet(QStringLiteral("background: white;"));
    cover.setGeometry(QRect(rig.window.mapToGlobal(QPoint(0, 0)), QSize(480, 360)));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));

    QSignalSpy done(&rig.snapshots, &Snapshots::finished);
    rig.snapshots.fullSize(rig.view->widget()->size());
    QVERIFY(done.wait(kWaitMs));
    QVERIFY2(rig.dialogs.errors.isEmpty(), qPrintable(rig.dialogs.errors.join(' ')));
    const QString path = rig.dir.filePath(QStringLiteral("_GENSUN/moving_00-00-03.jpg"));
    verifyShowsFrame(path, 77, QSize(480, 360));
    QCOMPARE(rig.dialogs.messages.size(), 1);
    QVERIFY(rig.dialogs.messages.first().text.endsWith(path));
}

void TestSnapshotsMpv::reducedIsTheSoughtFrame_data() {
    QTest::addColumn<bool>("mainPlaying");
    QTest::newRow("main paused") << false;
    QTest::newRow("main playing") << true;
}

// The snapshot player, hidden, renders the frame at the main player's
// position at 500 x 320; the main player goes on.
void TestSnapshotsMpv::reducedIsTheSoughtFrame() {
    QFETCH(bool, mainPlaying);
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.showFrame(160));
    if (mainPlaying) {
        // Playing: the position moves on; the shot shows the frame of the
        // position it was taken at.
        rig.mainPlayer->play();
    }
    QSignalSpy done(&rig.snapshots, &Snapshots::finished);
    const MediaTime asked = rig.mainPlayer->currentTime();
    rig.snapshots.reduced();
    QVERIFY(done.wait(kWaitMs));
    QVERIFY2(rig.dialogs.errors.isEmpty(), qPrintable(rig.dialogs.errors.join(' ')));
    QVERIFY(rig.snapshotPlayer->fileName().isEmpty());
    const QString stem = QStringLiteral("moving_") + formatHms(asked, QLatin1Char('-'));
    const QString path = rig.dir.filePath(QStringLiteral("_SNAP/") + stem + ".jpg");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    if (!mainPlaying)
        verifyShowsFrame(path, 160, QSize(500, 320));
    QCOMPARE(rig.mainPlayer->state(), mainPlaying ? MediaState::Playing : MediaState::Stopped);
}

// A selected entry that is not the playing one is what the reduced shot
// shows; the file is named and placed by the playing file.
void TestSnapshotsMpv::reducedOfAnotherEntryIsNamedByThePlayingFile() {
    Rig rig;
    const QString red = rig.dir.filePath(QStringLiteral("red.mp4"));
    QVERIFY(QFile::copy(media(QStringLiteral("red.mp4")), red));
    rig.playlist.setEntries({rig.clip, red});
    QVERIFY(rig.start());
    QVERIFY(rig.showFrame(50));
    rig.playlist.select(1);
    QSignalSpy done(&rig.snapshots, &Snapshots::finished);
    const MediaTime asked = rig.mainPlayer->currentTime();
    rig.snapshots.reduced();
    QVERIFY(done.wait(kWaitMs));
    QVERIFY2(rig.dialogs.errors.isEmpty(), qPrintable(rig.dialogs.errors.join(' ')));
    const QString path = rig.dir.filePath(QStringLiteral("_SNAP/moving_") +
                                          formatHms(asked, QLatin1Char('-')) + ".jpg");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage shot(path);
    QCOMPARE(shot.size(), QSize(500, 320));
    const QColor centre = shot.pixelColor(250, 160);
    QVERIFY2(centre.red() > 180 && centre.green() < 80 && centre.blue() < 80,
             qPrintable(centre.name()));
    QCOMPARE(rig.mainPlayer->fileName(), rig.clip);
}

void TestSnapshotsMpv::continuousRunFiles() {
    Rig rig;
    QVERIFY(rig.start());
    QSignalSpy done(&rig.run, &ContinuousRun::finished);
    rig.run.startContinuous(3); // 0 s: shots at 3 and 6 s
    QVERIFY(done.wait(kWaitMs));
    QVERIFY2(rig.dialogs.errors.isEmpty(), qPrintable(rig.dialogs.errors.join(' ')));
    QStringList names = QDir(rig.dir.filePath(QStringLiteral("_RENZOK"))).entryList(QDir::Files);
    QCOMPARE(names, (QStringList{"moving_00-00-03.jpg", "moving_00-00-06.jpg"}));
}

void TestSnapshotsMpv::chapterRun() {
    Rig rig;
    QVERIFY(rig.start());
    QList<QImage> pictures;
    QStringList timeLines;
    connect(&rig.run, &ContinuousRun::chapterPicture, [&](int, const QImage& image, float seconds) {
        pictures.append(image);
        timeLines.append(chapterTimeLine(seconds, QLocale::c()));
    });
    QSignalSpy done(&rig.run, &ContinuousRun::finished);
    rig.run.startChapter();
    QVERIFY(done.wait(kWaitMs * 2));
    QCOMPARE(pictures.size(), 20);
    QCOMPARE(rig.clipboard.image(), pictures.last());
    for (const QImage& picture : pictures)
        QCOMPARE(picture.size(), QSize(500, 320));

    // A click on the seventh thumbnail seeks the main player to line 7's
    // time and plays.
    QCOMPARE(timeLines.size(), 20);
    ChapterCommands commands(
        ChapterCommands::Deps{rig.context, rig.playing, rig.clock, QLocale::c()});
    commands.jumpTo(7, timeLines);
    const std::optional<float> seventh = readChapterTimeLine(timeLines[6], QLocale::c());
    QVERIFY(seventh);
    QCOMPARE(rig.mainPlayer->currentTime(), mediaTimeFromSeconds(*seventh));
    QVERIFY(rig.dialogs.errors.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rig.mainPlayer->state(), MediaState::Playing, kWaitMs);
}

QTEST_MAIN(TestSnapshotsMpv)
#include "tst_snapshots_mpv.moc"
