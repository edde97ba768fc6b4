/*
 * Tests two preview controllers, ListPreview and SeekPreview, against FakeMediaPlayer instances,
 * along with the helpers viewWindowPosition and seekPreviewTime. Each test builds a fresh Rig and
 * drives a preview through enter, moveOver and leave. It calls settle() so the fakes finish their
 * asynchronous loads, then checks what the player recorded: the loads, position, volume, state and
 * seeks. It also checks whether the preview's QTimer is running and which signals were emitted.
 * The seek tests use the fake's seekRequests, seekPrecisions and answersSeeks to observe how rapid
 * moves are merged and how a rest ends in an exact seek.
 */
#include "FakeMediaPlayer.h"
#include "playback/Previews.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace velumo;

namespace {

// The seekPreviewTime rows assume ten million units per second. For example, 10 s × 0.5 / 100 =
// 0.05 s, which gives 500'000.
constexpr MediaTime kSecond = kUnitsPerSecond;

// Both previews over fake players that know /m/a.mp4 and /m/b.mp4 (600 s
// each); /m/broken.mp4 cannot be opened.
struct Rig {
    // Both playable files are registered on all three players, so any preview can open them. The
    // broken path is never registered, which is why loading it fails.
    Rig() {
        for (FakeMediaPlayer* p : {&mainPlayer, &previewPlayer, &subPlayer}) {
            p->addMedia(a, 600 * kSecond);
            p->addMedia(b, 600 * kSecond);
        }
    }
    const QString a = QStringLiteral("/m/a.mp4");
    const QString b = QStringLiteral("/m/b.mp4");
    const QString broken = QStringLiteral("/m/broken.mp4");
    FakeMediaPlayer mainPlayer;
    FakeMediaPlayer previewPlayer;
    FakeMediaPlayer subPlayer;
    // A single TimeText is built over the main player and shared by both previews.
    TimeText timeText{mainPlayer};
    QTimer previewTimer;
    QTimer seekTimer;
    // The SeekPreview lambda reads this flag on each call, so a test can hide or show the window
    // partway through. The lambda captures this, so the Rig must outlive seek.
    bool windowVisible = true;
    // Members are initialised in declaration order, so the players, TimeText and timers already
    // exist when the two previews take references to them.
    ListPreview list{{previewPlayer, timeText, previewTimer}};
    SeekPreview seek{{subPlayer, timeText, seekTimer, [this] { return windowVisible; }}};

    // Lets the players answer their asynchronous loads.
    void settle() {
        // Spins the event loop until neither preview player has a load in flight, failing after
        // 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!previewPlayer.loadPending() && !subPlayer.loadPending(), 5000);
    }
};

} // namespace

// Test slots come in pairs where a name ending in _data supplies rows for the slot of the same
// name.
class TestPreviews : public QObject {
    Q_OBJECT

private slots:
    void viewWindowPosition_data();
    void viewWindowPosition();
    void seekPreviewTime_data();
    void seekPreviewTime();

    void listReloadsOncePerEntryFromTheStart();
    void listMovesWhileLoadingLoadOnce();
    void listReissuesMuteAndPlayOnEveryMove();
    void listLeaveClearsAndComingBackStartsAgain();
    void listEnterForgetsThePreviewedFile();
    void listFailedLoadIsTriedAgain();
    void listOverNoEntryChangesNothing();
    void listTimerShowsThePreviewPosition();
    void listMovesKeepTheTimerRunning();

    void seekPreviewShowsTheSelectedEntryAtThePointer();
    void seekPreviewDoesNothingWhileTheWindowIsHidden();
    void seekPreviewWithoutSelectionOrWithBrokenFile();
    void seekPreviewDropsPositionsMadeStale();
    void seekPreviewRestEndsOnTheExactFrame();
    void seekPreviewMoveDropsTheExactSeek();
};

// The expected corners truncate toward zero rather than flooring. For example, -0.5 becomes 0 and
// -3.9 becomes -3, where flooring would give -1 and -4.
void TestPreviews::viewWindowPosition_data() {
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("fractions cut") << QPointF(100.7, 200.2) << QPoint(100, 200);
    QTest::newRow("whole") << QPointF(0, 1080) << QPoint(0, 1080);
    QTest::newRow("negative toward zero") << QPointF(-0.5, -3.9) << QPoint(0, -3);
    QTest::newRow("just under a whole") << QPointF(1919.999, 9.5) << QPoint(1919, 9);
}

void TestPreviews::viewWindowPosition() {
    QFETCH(QPointF, pointer);
    QFETCH(QPoint, corner);
    QCOMPARE(velumo::viewWindowPosition(pointer), corner);
}

// Each expected time is barSeconds × x / width converted to units, with halves rounded to even.
// For example, 600 × 186 / 372 = 300 s. The width 2e7 rows land on 2.5 and 1.5 units, and both
// round to 2. A zero width or a 0 s bar yields 0.
void TestPreviews::seekPreviewTime_data() {
    QTest::addColumn<double>("barSeconds");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("time");
    QTest::newRow("middle of 600 s") << 600.0 << 186.0 << 372.0 << qint64(300 * kSecond);
    QTest::newRow("left edge") << 600.0 << 0.0 << 372.0 << qint64(0);
    QTest::newRow("right edge") << 600.0 << 372.0 << 372.0 << qint64(600 * kSecond);
    QTest::newRow("fractional pointer") << 10.0 << 0.5 << 100.0 << qint64(500'000);
    QTest::newRow("half a unit to even: down") << 5.0 << 1.0 << 2e7 << qint64(2);
    QTest::newRow("half a unit to even: up") << 3.0 << 1.0 << 2e7 << qint64(2);
    QTest::newRow("a bar without width") << 600.0 << 10.0 << 0.0 << qint64(0);
    QTest::newRow("no file: bar of 0 s") << 0.0 << 186.0 << 372.0 << qint64(0);
}

void TestPreviews::seekPreviewTime() {
    QFETCH(double, barSeconds);
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(qint64, time);
    QCOMPARE(velumo::seekPreviewTime(barSeconds, x, width), time);
}

// Repeated moves over the entry already loaded keep its playing position (3 s here). Switching to
// b loads from 0, and going back to a reloads a from 0. There are six moves, so six names.
void TestPreviews::listReloadsOncePerEntryFromTheStart() {
    Rig rig;
    QSignalSpy names(&rig.list, &ListPreview::nameShown);
    rig.list.enter();
    rig.list.moveOver(rig.a);
    rig.settle();
    rig.previewPlayer.advance(3 * kSecond);
    rig.list.moveOver(rig.a);
    rig.settle();
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.currentTime(), 3 * kSecond); // never restarted
    rig.list.moveOver(rig.b);
    rig.settle();
    QCOMPARE(rig.previewPlayer.currentTime(), 0);
    rig.previewPlayer.advance(kSecond);
    rig.list.moveOver(rig.b);
    rig.settle();
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.loads, (QStringList{rig.a, rig.b, rig.a}));
    QCOMPARE(rig.previewPlayer.currentTime(), 0);
    QCOMPARE(rig.list.loadedFile(), rig.a);
    QCOMPARE(names.count(), 6); // the name on every move
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("a.mp4"));
    QVERIFY(rig.previewTimer.isActive());
}

void TestPreviews::listMovesWhileLoadingLoadOnce() {
    // The load of a slow source is not asked for again by further moves
    // over the same entry, and the preview plays once it has loaded.
    Rig rig;
    // The second move arrives while a is still loading and must not request a second load. The
    // player stays Unavailable and the timer stays off until the load lands.
    rig.list.moveOver(rig.a);
    rig.list.moveOver(rig.a);
    QCOMPARE(rig.previewPlayer.state(), MediaState::Unavailable);
    QVERIFY(!rig.previewTimer.isActive());
    rig.settle();
    QCOMPARE(rig.previewPlayer.loads, QStringList{rig.a});
    QCOMPARE(rig.previewPlayer.state(), MediaState::Playing);
    QCOMPARE(rig.previewPlayer.volume(), 0.0f);
    QVERIFY(rig.previewTimer.isActive());
    // A position asked of the seek preview while it loads is sought after.
    rig.seek.enter(rig.b);
    // This position is asked for before b has loaded, so the player is still at 0. After settle it
    // reaches 186 / 372 × 600 = 300 s.
    rig.seek.moveOver(600.0, 186.0, 372.0);
    QCOMPARE(rig.subPlayer.currentTime(), MediaTime(0));
    rig.settle();
    QCOMPARE(rig.subPlayer.currentTime(), 300 * kSecond);
    QCOMPARE(rig.subPlayer.state(), MediaState::Playing);
}

void TestPreviews::listReissuesMuteAndPlayOnEveryMove() {
    Rig rig;
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.volume(), 0.0f);
    QCOMPARE(rig.previewPlayer.state(), MediaState::Playing);
    // Unmuting and stopping the player behind the preview's back checks that the next move over
    // the same entry mutes and plays again without reloading.
    rig.previewPlayer.setVolume(1.0f);
    rig.previewPlayer.stop();
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.volume(), 0.0f);
    QCOMPARE(rig.previewPlayer.state(), MediaState::Playing);
    QCOMPARE(rig.previewPlayer.loads.count(), 1);
}

void TestPreviews::listLeaveClearsAndComingBackStartsAgain() {
    Rig rig;
    rig.list.enter();
    rig.list.moveOver(rig.a);
    rig.settle();
    rig.previewPlayer.advance(5 * kSecond);
    // Leaving unloads the player, stops the timer and forgets the loaded file. Coming back over
    // the same entry therefore loads it again from 0 rather than resuming at 5 s.
    rig.list.leave();
    QCOMPARE(rig.previewPlayer.state(), MediaState::Unavailable);
    QVERIFY(rig.previewPlayer.fileName().isEmpty());
    QVERIFY(!rig.previewTimer.isActive());
    QVERIFY(rig.list.loadedFile().isEmpty());
    rig.list.enter();
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.loads, (QStringList{rig.a, rig.a}));
    QCOMPARE(rig.previewPlayer.currentTime(), 0);
    QCOMPARE(rig.previewPlayer.state(), MediaState::Playing);
}

void TestPreviews::listEnterForgetsThePreviewedFile() {
    // Enter without a leave (the leave went elsewhere): the entry reloads.
    Rig rig;
    rig.list.moveOver(rig.a);
    rig.settle();
    rig.previewPlayer.advance(5 * kSecond);
    // Calling enter on its own clears loadedFile, so the next move over a counts as a new entry
    // and restarts at 0.
    rig.list.enter();
    QVERIFY(rig.list.loadedFile().isEmpty());
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.loads.count(), 2);
    QCOMPARE(rig.previewPlayer.currentTime(), 0);
}

void TestPreviews::listFailedLoadIsTriedAgain() {
    Rig rig;
    QSignalSpy names(&rig.list, &ListPreview::nameShown);
    rig.list.moveOver(rig.a);
    rig.settle();
    // The failed load still appears in loads. Because loadedFile stays empty, the second move over
    // broken tries the load again instead of treating it as already shown.
    rig.list.moveOver(rig.broken);
    rig.settle();
    // The name shows and nothing plays.
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("broken.mp4"));
    QCOMPARE(rig.previewPlayer.state(), MediaState::Unavailable);
    QVERIFY(rig.list.loadedFile().isEmpty());
    rig.list.moveOver(rig.broken);
    rig.settle();
    // Back over the entry that played before the failure: it plays again
    // (the failed load dropped it from the player).
    rig.list.moveOver(rig.a);
    rig.settle();
    QCOMPARE(rig.previewPlayer.loads, (QStringList{rig.a, rig.broken, rig.broken, rig.a}));
    QCOMPARE(rig.previewPlayer.state(), MediaState::Playing);
    QCOMPARE(rig.list.loadedFile(), rig.a);

    // A fresh rig that only ever sees a failure shows that the time display timer starts only
    // after a successful load.
    Rig fresh;
    fresh.list.moveOver(fresh.broken);
    fresh.settle();
    QVERIFY(!fresh.previewTimer.isActive());
    QVERIFY(fresh.list.loadedFile().isEmpty());
}

void TestPreviews::listOverNoEntryChangesNothing() {
    Rig rig;
    QSignalSpy names(&rig.list, &ListPreview::nameShown);
    // A move over no entry emits no name, loads nothing and leaves the timer off.
    rig.list.moveOver(std::nullopt);
    rig.settle();
    QCOMPARE(names.count(), 0);
    QVERIFY(rig.previewPlayer.loads.isEmpty());
    QVERIFY(!rig.previewTimer.isActive());
}

void TestPreviews::listTimerShowsThePreviewPosition() {
    Rig rig;
    const QString fileStem = QStringLiteral("main");
    QSignalSpy times(&rig.list, &ListPreview::timeShown);
    rig.list.moveOver(rig.a);
    rig.settle();
    rig.previewPlayer.advance(65 * kSecond);
    // A 1 ms interval makes the timer fire almost at once. The 65 s position is then shown as
    // hours:minutes:seconds.
    rig.previewTimer.setInterval(1);
    QVERIFY(times.wait(2000));
    QCOMPARE(times.last().at(0).toString(), QStringLiteral("00:01:05"));
    // The stem follows the preview's position.
    QCOMPARE(snapshotStem(fileStem, rig.previewPlayer.currentTime()),
             QStringLiteral("main_00-01-05"));
}

// Moves over the playing entry switch the time display on again without
// restarting it, so the time goes on showing while the pointer moves.
void TestPreviews::listMovesKeepTheTimerRunning() {
    Rig rig;
    // A one-second interval is used so that a timer restarted by the second move would show about
    // 1000 ms remaining. The check of at most 800 ms proves the earlier countdown kept going.
    rig.previewTimer.setInterval(1000);
    rig.list.moveOver(rig.a);
    rig.settle();
    QVERIFY(rig.previewTimer.isActive());
    QTest::qWait(400);
    rig.list.moveOver(rig.a);
    rig.settle();
    QVERIFY(rig.previewTimer.isActive());
    // At least 400 ms of the second have gone (a coarse timer may fire up to
    // 5 % late).
    QVERIFY2(rig.previewTimer.remainingTime() <= 800,
             qPrintable(QString::number(rig.previewTimer.remainingTime())));
}

void TestPreviews::seekPreviewShowsTheSelectedEntryAtThePointer() {
    Rig rig;
    QSignalSpy names(&rig.seek, &SeekPreview::nameShown);
    QSignalSpy captions(&rig.seek, &SeekPreview::captionShown);
    QSignalSpy times(&rig.seek, &SeekPreview::timeShown);
    // Entering loads the selected file once and starts the timer. The name signal carries the file
    // name, while the caption carries the full path.
    rig.seek.enter(rig.b);
    rig.settle();
    QCOMPARE(rig.subPlayer.loads, QStringList{rig.b});
    QVERIFY(rig.seekTimer.isActive());
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("b.mp4"));
    QCOMPARE(captions.last().at(0).toString(), rig.b);

    // 186 / 372 of a 600 s bar is 300 s. The first move seeks at once, and the player comes out
    // muted and playing.
    rig.seek.moveOver(600.0, 186.0, 372.0);
    QCOMPARE(rig.subPlayer.currentTime(), 300 * kSecond);
    QCOMPARE(rig.subPlayer.volume(), 0.0f);
    QCOMPARE(rig.subPlayer.state(), MediaState::Playing);
    rig.subPlayer.setVolume(1.0f);
    // The unmute is undone by this move. Its 150 s target (93 / 372 × 600) may have to wait for
    // the first seek to finish, which is why the position is polled.
    rig.seek.moveOver(600.0, 93.0, 372.0);
    QCOMPARE(rig.subPlayer.volume(), 0.0f);
    // Sought once the seek before has finished.
    QTRY_COMPARE_WITH_TIMEOUT(rig.subPlayer.currentTime(), 150 * kSecond, 5000);
    QCOMPARE(rig.subPlayer.loads.count(), 1); // moves never reload

    // With the position at 150 s, the next timer tick shows 00:02:30.
    rig.seekTimer.setInterval(1);
    QVERIFY(times.wait(2000));
    QCOMPARE(times.last().at(0).toString(), QStringLiteral("00:02:30"));

    // Leaving unloads the player and stops the timer. The caption count stays at 1 because leave
    // emits no caption.
    rig.seek.leave();
    QCOMPARE(rig.subPlayer.state(), MediaState::Unavailable);
    QVERIFY(!rig.seekTimer.isActive());
    // The caption keeps the path.
    QCOMPARE(captions.count(), 1);
}

// While the window is hidden, enter and moveOver load nothing, seek nothing, emit nothing and
// leave the timer off.
void TestPreviews::seekPreviewDoesNothingWhileTheWindowIsHidden() {
    Rig rig;
    rig.windowVisible = false;
    QSignalSpy names(&rig.seek, &SeekPreview::nameShown);
    QSignalSpy captions(&rig.seek, &SeekPreview::captionShown);
    rig.seek.enter(rig.a);
    rig.settle();
    rig.seek.moveOver(600.0, 186.0, 372.0);
    QVERIFY(rig.subPlayer.loads.isEmpty());
    QCOMPARE(rig.subPlayer.seekCount, 0);
    QCOMPARE(names.count(), 0);
    QCOMPARE(captions.count(), 0);
    QVERIFY(!rig.seekTimer.isActive());

    // Hidden after entering: leave and the timer do nothing either.
    rig.windowVisible = true;
    rig.seek.enter(rig.a);
    rig.settle();
    // Hiding the window after a successful enter means leave keeps the file loaded and the timer
    // running. The timer's ticks still emit no time while hidden.
    rig.windowVisible = false;
    rig.seek.leave();
    QCOMPARE(rig.subPlayer.fileName(), rig.a);
    QVERIFY(rig.seekTimer.isActive());
    QSignalSpy times(&rig.seek, &SeekPreview::timeShown);
    rig.seekTimer.setInterval(1);
    QTest::qWait(50);
    QCOMPARE(times.count(), 0);
}

void TestPreviews::seekPreviewWithoutSelectionOrWithBrokenFile() {
    Rig rig;
    QSignalSpy names(&rig.seek, &SeekPreview::nameShown);
    // With no selection nothing is loaded. The broken file is attempted, but with no name, no
    // timer and no seeks from later moves.
    rig.seek.enter(std::nullopt);
    rig.settle();
    QVERIFY(rig.subPlayer.loads.isEmpty());
    rig.seek.enter(rig.broken);
    rig.settle();
    QCOMPARE(rig.subPlayer.loads, QStringList{rig.broken});
    QCOMPARE(names.count(), 0);
    QVERIFY(!rig.seekTimer.isActive());
    // Moves over the bar then seek nothing (the player holds nothing).
    rig.seek.moveOver(600.0, 186.0, 372.0);
    QCOMPARE(rig.subPlayer.seekCount, 0);
}

void TestPreviews::seekPreviewDropsPositionsMadeStale() {
    Rig rig;
    rig.seek.enter(rig.a);
    rig.settle();
    // Moves that come faster than the player answers: the first is sought,
    // the others wait, each replacing the one before.
    for (double x : {10.0, 50.0, 90.0, 130.0, 170.0})
        rig.seek.moveOver(600.0, x, 372.0);
    QCOMPARE(rig.subPlayer.seekRequests,
             (QList<MediaTime>{mediaTimeFromSeconds(600.0 * 10 / 372)}));
    QCOMPARE(rig.seek.latestSeek(), SeekSerial(0)); // the latest position waits
    const MediaTime last = velumo::seekPreviewTime(600.0, 170.0, 372.0);
    // Once the first seek is answered, only the newest waiting position (x = 170) goes out, and
    // the three in between are dropped. Both seeks so far are keyframe seeks.
    QTRY_COMPARE_WITH_TIMEOUT(rig.subPlayer.seekRequests.size(), 2, 5000);
    QCOMPARE(rig.subPlayer.seekRequests.at(1), last);
    QVERIFY(rig.seek.latestSeek() != 0);
    QCOMPARE(rig.subPlayer.seekPrecisions,
             (QList<SeekPrecision>{SeekPrecision::Keyframe, SeekPrecision::Keyframe}));

    // A player that does not answer: nothing more is sent, however many
    // moves come.
    rig.subPlayer.answersSeeks = false;
    // Waiting three rest delays lets any exact seek from the earlier rest go out before the count
    // is taken.
    QTest::qWait(SeekPreview::restDelayMs() * 3);
    const qsizetype sent = rig.subPlayer.seekRequests.size();
    // With no answers coming, only the first of these moves (x = 200) is sent, and the other two
    // wait behind it.
    for (double x : {200.0, 210.0, 220.0})
        rig.seek.moveOver(600.0, x, 372.0);
    QTest::qWait(50);
    QCOMPARE(rig.subPlayer.seekRequests.size(), sent + 1);
    QCOMPARE(rig.subPlayer.seekRequests.last(), velumo::seekPreviewTime(600.0, 200.0, 372.0));
}

void TestPreviews::seekPreviewRestEndsOnTheExactFrame() {
    Rig rig;
    // The spy records the serial carried by each seekFinished signal, so the exact seek's
    // completion can be matched to latestSeek.
    QSignalSpy finished(&rig.subPlayer, &IMediaPlayer::seekFinished);
    rig.seek.enter(rig.b);
    rig.settle();
    // Four quick moves are followed by a rest. The final request is the single exact seek to 600 ×
    // 35 / 372 ≈ 56.5 s.
    for (double x : {30.0, 31.5, 33.25, 35.0})
        rig.seek.moveOver(600.0, x, 372.0);
    const MediaTime exact = velumo::seekPreviewTime(600.0, 35.0, 372.0);
    // The last request is the exact seek to the pointer's position, and it
    // finishes (its frame is ready to be drawn).
    QTRY_COMPARE_WITH_TIMEOUT(rig.subPlayer.seekPrecisions.last(), SeekPrecision::Exact, 5000);
    QCOMPARE(rig.subPlayer.seekRequests.last(), exact);
    QCOMPARE(rig.subPlayer.seekPrecisions.count(SeekPrecision::Exact), 1);
    const SeekSerial exactSeek = rig.seek.latestSeek();
    QTRY_VERIFY_WITH_TIMEOUT(
        !finished.isEmpty() && finished.last().at(0).toULongLong() == exactSeek, 5000);
    QCOMPARE(rig.subPlayer.currentTime(), exact);
    QCOMPARE(rig.subPlayer.state(), MediaState::Playing);
    // Resting on: no more seeks.
    const qsizetype sent = rig.subPlayer.seekRequests.size();
    // After the exact seek has finished, resting sends nothing further.
    QTest::qWait(SeekPreview::restDelayMs() * 3);
    QCOMPARE(rig.subPlayer.seekRequests.size(), sent);
}

// An exact seek left unanswered must not block later moves. A new move goes out at once as a
// keyframe seek to 300 / 372 × 600 ≈ 483.9 s, and resting there produces an exact seek to the same
// time.
void TestPreviews::seekPreviewMoveDropsTheExactSeek() {
    Rig rig;
    rig.seek.enter(rig.a);
    rig.settle();
    rig.seek.moveOver(600.0, 100.0, 372.0);
    // The exact seek after the rest is left unanswered (it takes long).
    rig.subPlayer.answersSeeks = false;
    QTRY_COMPARE_WITH_TIMEOUT(rig.subPlayer.seekPrecisions.last(), SeekPrecision::Exact, 5000);
    const qsizetype sent = rig.subPlayer.seekRequests.size();
    // A move does not wait for it.
    rig.subPlayer.answersSeeks = true;
    rig.seek.moveOver(600.0, 300.0, 372.0);
    QCOMPARE(rig.subPlayer.seekRequests.size(), sent + 1);
    QCOMPARE(rig.subPlayer.seekRequests.last(), velumo::seekPreviewTime(600.0, 300.0, 372.0));
    QCOMPARE(rig.subPlayer.seekPrecisions.last(), SeekPrecision::Keyframe);
    // Then rests there: exact again.
    QTRY_COMPARE_WITH_TIMEOUT(rig.subPlayer.seekPrecisions.last(), SeekPrecision::Exact, 5000);
    QCOMPARE(rig.subPlayer.seekRequests.last(), velumo::seekPreviewTime(600.0, 300.0, 372.0));
}

// A GUI-less main still runs a QCoreApplication event loop, which the timers, QTRY macros and
// signal spies rely on. The .moc include is needed because the Q_OBJECT class is declared in this
// .cpp.
QTEST_GUILESS_MAIN(TestPreviews)
#include "tst_previews.moc"
