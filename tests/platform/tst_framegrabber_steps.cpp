// FrameGrabber's steps, time limits and cancelling, against the fake player
// and view (headless).

#include "FakeMediaPlayer.h"
#include "LoadWait.h"
#include "platform/api/FrameGrabber.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace velumo;
using velumo::test::loadAndWait;
using namespace std::chrono_literals;

namespace {

// Two clips of 20 s and 5 s, both known to the fake before any load, so loading the other one can
// cancel a shot.
const QString kClip = QStringLiteral("/media/clip.mp4");
const QString kOther = QStringLiteral("/media/other.mp4");
// Outer limit for a signal wait; the step limits tested are 100 or 200 ms.
constexpr int kWaitMs = 5000;

struct Rig {
    Rig() {
        player.addMedia(kClip, 20 * kUnitsPerSecond);
        player.addMedia(kOther, 5 * kUnitsPerSecond);
    }
    FakeMediaPlayer player;
    // Parent of any view's widget, so the view is freed with the rig and shown with the window.
    QWidget window;
};

} // namespace

class TestFrameGrabberSteps : public QObject {
    Q_OBJECT

private slots:
    void shot_data();
    void shot();
    void refusedStarts();
    void cancelledWhenMediaChanges_data();
    void cancelledWhenMediaChanges();
    void cancelEndsQuietly();
};

void TestFrameGrabberSteps::shot_data() {
    QTest::addColumn<bool>("withView");
    QTest::addColumn<bool>("viewShown");
    QTest::addColumn<bool>("answersSeeks");
    QTest::addColumn<bool>("viewDraws");
    QTest::addColumn<bool>("timedOut");
    // A shot times out when its seek is never answered or a shown view never draws; a hidden view
    // is not waited on, so its not drawing is no timeout.
    QTest::newRow("no view") << false << false << true << true << false;
    QTest::newRow("no view, seek never answered") << false << false << false << true << true;
    QTest::newRow("shown view") << true << true << true << true << false;
    QTest::newRow("shown view that never draws") << true << true << true << false << true;
    QTest::newRow("shown view, seek never answered") << true << true << false << true << true;
    QTest::newRow("hidden view: no drawing awaited") << true << false << true << false << false;
}

void TestFrameGrabberSteps::shot() {
    QFETCH(bool, withView);
    QFETCH(bool, viewShown);
    QFETCH(bool, answersSeeks);
    QFETCH(bool, viewDraws);
    QFETCH(bool, timedOut);

    Rig rig;
    QVERIFY(loadAndWait(rig.player, kClip));
    // When false the fake never answers the seek, so the 200 ms step limit has to end the shot.
    rig.player.answersSeeks = answersSeeks;
    FakeMediaView* view = nullptr; // owned by its widget, a child of the window
    if (withView) {
        view = new FakeMediaView(rig.player, &rig.window);
        view->drawsFrames = viewDraws;
        view->widget()->resize(200, 150);
        if (viewShown)
            rig.window.show();
    }
    FrameGrabber grabber(rig.player, view);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);

    FrameGrabber::Shot shot;
    shot.time = 7 * kUnitsPerSecond;
    shot.size = QSize(500, 320);
    // A short limit keeps the timed-out rows well inside kWaitMs.
    shot.stepTimeout = 200ms;
    QVERIFY(grabber.start(shot));
    QCOMPARE(grabbed.count(), 0); // never from within start()
    QVERIFY(grabbed.wait(kWaitMs));
    QCOMPARE(grabbed.count(), 1);
    const auto result = grabbed.at(0).at(0).value<FrameGrabber::Result>();
    QCOMPARE(result.time, shot.time);
    QCOMPARE(result.timedOut, timedOut);
    // With a view the picture takes the view's size, 200 x 150; without one, the size asked.
    QCOMPARE(result.image.size(), withView ? QSize(200, 150) : QSize(500, 320));
    // The fake paints each time in its own colour, so this checks the picture shows 7 s even when
    // a step timed out.
    QCOMPARE(result.image.pixelColor(10, 10), FakeMediaPlayer::frameColour(shot.time));
    QCOMPARE(rig.player.currentTime(), shot.time);
    QVERIFY(!grabber.busy());
}

void TestFrameGrabberSteps::refusedStarts() {
    Rig rig;
    FrameGrabber grabber(rig.player);
    // No media.
    QVERIFY(!grabber.start({kUnitsPerSecond, QSize(50, 50)}));
    QVERIFY(loadAndWait(rig.player, kClip));
    // Neither a view nor a size.
    QVERIFY(!grabber.start({kUnitsPerSecond, QSize()}));
    // One shot at a time.
    QVERIFY(grabber.start({kUnitsPerSecond, QSize(50, 50)}));
    // Refused while the first shot runs; seekCount shows the refused start did not seek.
    QVERIFY(!grabber.start({2 * kUnitsPerSecond, QSize(50, 50)}));
    QCOMPARE(rig.player.seekCount, 1);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    QVERIFY(grabbed.wait(kWaitMs));
    // Once grabbed has fired the grabber is free again.
    QVERIFY(grabber.start({2 * kUnitsPerSecond, QSize(50, 50)}));
}

void TestFrameGrabberSteps::cancelledWhenMediaChanges_data() {
    QTest::addColumn<bool>("reload");
    QTest::newRow("another file loaded") << true;
    QTest::newRow("media dropped") << false;
}

void TestFrameGrabberSteps::cancelledWhenMediaChanges() {
    QFETCH(bool, reload);
    Rig rig;
    QVERIFY(loadAndWait(rig.player, kClip));
    FrameGrabber grabber(rig.player);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    QSignalSpy cancelled(&grabber, &FrameGrabber::cancelled);
    // The third field is the 100 ms step limit, so the 300 ms wait below outlasts it.
    QVERIFY(grabber.start({3 * kUnitsPerSecond, QSize(50, 50), 100ms}));
    if (reload)
        QVERIFY(loadAndWait(rig.player, kOther));
    else
        rig.player.clear();
    // Cancelled while the load or clear runs, before this line.
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!grabber.busy());
    // Neither the old seek's answer nor the time limit brings a result.
    QTest::qWait(300);
    QCOMPARE(grabbed.count(), 0);
    QCOMPARE(cancelled.count(), 1);
}

void TestFrameGrabberSteps::cancelEndsQuietly() {
    Rig rig;
    QVERIFY(loadAndWait(rig.player, kClip));
    FrameGrabber grabber(rig.player);
    QSignalSpy grabbed(&grabber, &FrameGrabber::grabbed);
    QSignalSpy cancelled(&grabber, &FrameGrabber::cancelled);
    QVERIFY(grabber.start({3 * kUnitsPerSecond, QSize(50, 50), 100ms}));
    // Unlike a media change, cancel() emits neither signal.
    grabber.cancel();
    QVERIFY(!grabber.busy());
    QTest::qWait(300);
    // Still no signal after three times the step limit.
    QCOMPARE(grabbed.count() + cancelled.count(), 0);
}

QTEST_MAIN(TestFrameGrabberSteps)
#include "tst_framegrabber_steps.moc"
