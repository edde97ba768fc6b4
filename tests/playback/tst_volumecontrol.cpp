/*
 * Tests VolumeControl's dial logic and LevelMeter's level bars. The pure functions dialGeometry
 * and levelBarValues are checked against tables of offsets and levels. VolumeControl is driven
 * through press, move, release and wheel against a fake player that keeps volume in steps of
 * 1/100, with a file loaded or with none. The dial angle runs from 0 to 270 for volumes 0 to 1,
 * with a gap below the centre, and drags and wheel turns stop at both ends. LevelMeter runs a real
 * 5 ms timer against a fake audio meter, and the tests check that it rests and watches while
 * silent and wakes on sound.
 */
#include "FakeAudioMeter.h"
#include "FakeMediaPlayer.h"
#include "playback/LevelMeter.h"
#include "playback/VolumeControl.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

using namespace velumo;

namespace {

// Tolerance for angles computed with trigonometry, where exact float comparison would fail on the
// last bits.
constexpr float kTolerance = 1e-3f;

bool near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}

// The dial logic with a fake main player that either holds a file (with
// volumes kept in steps of 1/100) or holds nothing.
struct Rig {
    explicit Rig(bool withFile = true) {
        // The step makes the fake round every volume to hundredths, which is why the expected
        // levels below are rounded with nearbyint to two places.
        player.volumeStep = 0.01f;
        // The media is always registered, but only loaded when withFile is set, so Rig(false) has
        // a player holding nothing.
        player.addMedia("/m/a.mp4", 10 * kUnitsPerSecond);
        if (withFile)
            player.load("/m/a.mp4");
    }
    FakeMediaPlayer player;
    // player is declared before control, so it is constructed first and already exists when the
    // control takes it.
    VolumeControl control{player};
};

// A point on the dial's circle at screen angle `degrees` (clockwise from
// the right, y down).
QPointF at(double degrees, double radius = 20.0) {
    // With y pointing down, 90 degrees is straight below the centre and 270 straight above; the
    // default radius of 20 keeps points well away from the centre.
    const double r = degrees * std::numbers::pi / 180.0;
    return {radius * std::cos(r), radius * std::sin(r)};
}

} // namespace

class TestVolumeControl : public QObject {
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void press_data();
    void press();
    void dragFollowsAndStopsAtTheEnds();
    void armedDragOutlivesReleaseAwayFromTheDial();
    void wheel_data();
    void wheel();
    void wheelAtAnEndEndsADrag();
    void firstWheelTurnStartsFromZero();
    void volumeLevelIsThePlayersReadBack();
    void withoutAFileTheDialsOwnValueIsKept();
    void levelBars_data();
    void levelBars();
    void levelMeterRestsWhileSilentAndWakesOnSound();
    void levelMeterWithoutMeterNeverTicks();
    void levelMeterDisarmsItsNoticeWhenDestroyed();
};

// The rows show the dial angle as the mouse angle plus 225, wrapped within one turn. For example,
// left (mouse 180) gives 45, and (10, 1) gives a mouse angle of atan(0.1) = 5.7106 and a dial of
// 230.7106. Points in the gap fall outside 0..270: the right half above 270 (309.29) and the left
// half below 0 (-39.29). Straight below gives 0.
void TestVolumeControl::geometry_data() {
    QTest::addColumn<float>("dx");
    QTest::addColumn<float>("dy");
    QTest::addColumn<float>("dial");
    QTest::addColumn<float>("mouse");
    // The centre leaves the dial angle (77 here) as it was.
    QTest::newRow("centre") << 0.0f << 0.0f << 77.0f << 0.0f;
    QTest::newRow("straight below") << 0.0f << 10.0f << 0.0f << 90.0f;
    QTest::newRow("straight above") << 0.0f << -10.0f << 135.0f << 270.0f;
    QTest::newRow("right") << 10.0f << 0.0f << 225.0f << 0.0f;
    QTest::newRow("left") << -10.0f << 0.0f << 45.0f << 180.0f;
    QTest::newRow("lower right diagonal: maximum") << 10.0f << 10.0f << 270.0f << 45.0f;
    QTest::newRow("lower right, shallow") << 10.0f << 1.0f << 230.7106f << 5.7106f;
    QTest::newRow("right half of the gap") << 1.0f << 10.0f << 309.2894f << 84.2894f;
    QTest::newRow("lower left diagonal: minimum") << -10.0f << 10.0f << 0.0f << 135.0f;
    QTest::newRow("left half of the gap") << -1.0f << 10.0f << -39.2894f << 95.7106f;
    QTest::newRow("lower left, shallow") << -10.0f << 1.0f << 39.2894f << 174.2894f;
    QTest::newRow("upper left diagonal") << -10.0f << -10.0f << 90.0f << 225.0f;
    // atan2(-3, -4) is 216.8699 degrees, and adding 225 and taking off 360 gives 81.8699.
    QTest::newRow("upper left, 3-4-5") << -4.0f << -3.0f << 81.8699f << 216.8699f;
    QTest::newRow("upper right diagonal") << 10.0f << -10.0f << 180.0f << 315.0f;
    QTest::newRow("upper right, 3-4-5") << 3.0f << -4.0f << 171.8699f << 306.8699f;
    // atan2(-24.5, 0.5) is 271.1691, which wraps to a dial angle of 136.1691.
    QTest::newRow("fractional offset") << 0.5f << -24.5f << 136.1691f << 271.1691f;
}

void TestVolumeControl::geometry() {
    QFETCH(float, dx);
    QFETCH(float, dy);
    QFETCH(float, dial);
    QFETCH(float, mouse);
    // The previous dial angle of 77 is what the centre row expects back, since an offset of 0 has
    // no direction. On failure the angle is printed to five decimals.
    const DialAngles a = dialGeometry(dx, dy, 77.0f);
    QVERIFY2(near(a.dial, dial), qPrintable(QString::number(a.dial, 'f', 5)));
    QVERIFY2(near(a.mouse, mouse), qPrintable(QString::number(a.mouse, 'f', 5)));
}

// The rows show the rules: a press in the upper half sets the dial to the pressed angle and arms a
// drag. A press in the gap or straight below sets 0 without arming. A press at the centre keeps
// and arms an angle of 100, but gives 0 unarmed when the angle is 0 or 270. Right and middle
// buttons change nothing.
void TestVolumeControl::press_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<float>("before");
    QTest::addColumn<float>("dialAfter");
    QTest::addColumn<bool>("armed");
    QTest::newRow("upper half") << int(Qt::LeftButton) << QPointF(0, -20) << 40.0f << 135.0f
                                << true;
    QTest::newRow("left half of the gap")
        << int(Qt::LeftButton) << QPointF(-2, 20) << 40.0f << 0.0f << false;
    QTest::newRow("right half of the gap")
        << int(Qt::LeftButton) << QPointF(2, 20) << 40.0f << 0.0f << false;
    QTest::newRow("straight below")
        << int(Qt::LeftButton) << QPointF(0, 20) << 40.0f << 0.0f << false;
    QTest::newRow("centre, inside the range")
        << int(Qt::LeftButton) << QPointF(0, 0) << 100.0f << 100.0f << true;
    QTest::newRow("centre at 0") << int(Qt::LeftButton) << QPointF(0, 0) << 0.0f << 0.0f << false;
    QTest::newRow("centre at 270")
        << int(Qt::LeftButton) << QPointF(0, 0) << 270.0f << 0.0f << false;
    QTest::newRow("right button") << int(Qt::RightButton) << QPointF(0, -20) << 40.0f << 40.0f
                                  << false;
    QTest::newRow("middle button")
        << int(Qt::MiddleButton) << QPointF(0, 20) << 40.0f << 40.0f << false;
}

void TestVolumeControl::press() {
    QFETCH(int, button);
    QFETCH(QPointF, offset);
    QFETCH(float, before);
    QFETCH(float, dialAfter);
    QFETCH(bool, armed);
    Rig rig;
    // Level and volume are both set to 0.3 first, so any change made by the press would show.
    rig.control.setDialAngle(before);
    rig.control.setLevel(0.3f);
    rig.player.setVolume(0.3f);
    QSignalSpy turned(&rig.control, &VolumeControl::rotationChanged);

    rig.control.press(Qt::MouseButton(button), offset);

    QCOMPARE(rig.control.dialAngle(), dialAfter);
    QCOMPARE(rig.control.dragging(), armed);
    // A press turns nothing and leaves the volume alone.
    QCOMPARE(turned.count(), 0);
    QCOMPARE(rig.player.volume(), 0.3f);
    QCOMPARE(rig.control.level(), 0.3f);
}

void TestVolumeControl::dragFollowsAndStopsAtTheEnds() {
    Rig rig;
    QSignalSpy turned(&rig.control, &VolumeControl::rotationChanged);

    // From the top (135, volume 0.5) clockwise past the lower right dot.
    rig.control.press(Qt::LeftButton, at(270));
    // The first move over the same point emits 135, and the level becomes 135 / 270 = 0.5.
    rig.control.move(at(270));
    QCOMPARE(rig.control.dialAngle(), 135.0f);
    QCOMPARE(turned.last().at(0).toFloat(), 135.0f);
    QCOMPARE(rig.control.level(), 0.5f);
    rig.control.move(at(0));
    QCOMPARE(rig.control.dialAngle(), 225.0f);
    QVERIFY(rig.control.dragging());
    // Moving past the lower right end clamps the dial to 270 and sets the mouse angle to that
    // end's 45 degrees. It also ends the drag, so later moves are ignored.
    rig.control.move(at(60));
    QCOMPARE(rig.control.dialAngle(), 270.0f);
    QCOMPARE(rig.control.mouseAngle(), 45.0f);
    QVERIFY(!rig.control.dragging());
    QCOMPARE(rig.control.level(), 1.0f);
    QCOMPARE(turned.last().at(0).toFloat(), 270.0f);
    // The drag has ended: further moves do nothing.
    const int turns = turned.count();
    rig.control.move(at(270));
    QCOMPARE(turned.count(), turns);
    QCOMPARE(rig.control.dialAngle(), 270.0f);

    // Counter-clockwise past the lower left dot.
    rig.control.press(Qt::LeftButton, at(200));
    // A press at 200 degrees sets the dial to 65 and arms the drag.
    QVERIFY(rig.control.dragging());
    // 150 + 225 - 360 = 15 degrees. The next point, at 120, would give -15, so the dial clamps to
    // 0 with mouse angle 135 and the drag ends.
    rig.control.move(at(150));
    QVERIFY(near(rig.control.dialAngle(), 15.0f));
    rig.control.move(at(120));
    QCOMPARE(rig.control.dialAngle(), 0.0f);
    QCOMPARE(rig.control.mouseAngle(), 135.0f);
    QVERIFY(!rig.control.dragging());
    QCOMPARE(rig.control.level(), 0.0f);
    QCOMPARE(turned.last().at(0).toFloat(), 0.0f);
}

void TestVolumeControl::armedDragOutlivesReleaseAwayFromTheDial() {
    // Releases away from the dial are not reported to the control (the dial
    // does not capture the pointer): only a release over it ends the drag.
    Rig rig;
    rig.control.press(Qt::LeftButton, at(270));
    QVERIFY(rig.control.dragging());
    // The pointer comes back over the dial without a button held.
    rig.control.move(at(0));
    // A move with no button held still turns the dial while the drag is armed.
    QCOMPARE(rig.control.dialAngle(), 225.0f);
    QVERIFY(rig.control.dragging());
    rig.control.release();
    QVERIFY(!rig.control.dragging());
    // Once released, moves leave the dial at 225.
    rig.control.move(at(180));
    QCOMPARE(rig.control.dialAngle(), 225.0f);
}

// A wheel step is 10 degrees, and only the sign of the delta counts: a negative delta raises the
// angle, a positive one lowers it, and 0 does nothing. Shift gives 30, Ctrl 60 and Alt 5, with
// Shift winning over Ctrl and Ctrl over Alt. Hitting an end moves the mouse angle to that end's
// dot (45 at 270, 135 at 0); otherwise the mouse angle stays, which the -1 column marks.
void TestVolumeControl::wheel_data() {
    QTest::addColumn<float>("before");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("after");
    QTest::addColumn<float>("mouseAfter"); // -1: unchanged
    QTest::addColumn<bool>("turns");
    const int none = Qt::NoModifier;
    QTest::newRow("toward the user") << 100.0f << -120 << none << 110.0f << -1.0f << true;
    QTest::newRow("away from the user") << 100.0f << 120 << none << 90.0f << -1.0f << true;
    QTest::newRow("size of the delta does not count")
        << 100.0f << -960 << none << 110.0f << -1.0f << true;
    QTest::newRow("a small delta") << 100.0f << 1 << none << 90.0f << -1.0f << true;
    QTest::newRow("no delta") << 100.0f << 0 << none << 100.0f << -1.0f << false;
    QTest::newRow("no delta at 0 keeps the volume") << 0.0f << 0 << none << 0.0f << -1.0f << false;
    QTest::newRow("Shift") << 100.0f << -120 << int(Qt::ShiftModifier) << 130.0f << -1.0f << true;
    QTest::newRow("Ctrl") << 100.0f << -120 << int(Qt::ControlModifier) << 160.0f << -1.0f << true;
    QTest::newRow("Alt") << 100.0f << -120 << int(Qt::AltModifier) << 105.0f << -1.0f << true;
    QTest::newRow("Shift+Ctrl: Shift decides")
        << 100.0f << -120 << int(Qt::ShiftModifier | Qt::ControlModifier) << 130.0f << -1.0f
        << true;
    QTest::newRow("Ctrl+Alt: Ctrl decides")
        << 100.0f << -120 << int(Qt::ControlModifier | Qt::AltModifier) << 160.0f << -1.0f << true;
    QTest::newRow("Shift+Alt: Shift decides")
        << 100.0f << 120 << int(Qt::ShiftModifier | Qt::AltModifier) << 70.0f << -1.0f << true;
    // 265 + 60 = 325, which clamps to 270.
    QTest::newRow("265 + Ctrl toward the user stops at 270")
        << 265.0f << -120 << int(Qt::ControlModifier) << 270.0f << 45.0f << true;
    QTest::newRow("3 away from the user stops at 0")
        << 3.0f << 120 << none << 0.0f << 135.0f << true;
    QTest::newRow("260 + 10 reaches the end exactly")
        << 260.0f << -120 << none << 270.0f << 45.0f << true;
    QTest::newRow("10 - 10 reaches the start exactly")
        << 10.0f << 120 << none << 0.0f << 135.0f << true;
}

void TestVolumeControl::wheel() {
    QFETCH(float, before);
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(float, after);
    QFETCH(float, mouseAfter);
    QFETCH(bool, turns);
    Rig rig;
    // The press and release leave the mouse angle at 300, so any change the wheel makes to it can
    // be detected.
    rig.control.press(Qt::LeftButton, at(300)); // mouse angle 300
    rig.control.release();
    rig.control.setDialAngle(before);
    QSignalSpy turned(&rig.control, &VolumeControl::rotationChanged);
    const float volumeBefore = rig.player.volume();

    rig.control.wheel(delta, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(rig.control.dialAngle(), after);
    QCOMPARE(rig.control.mouseAngle(), mouseAfter < 0 ? 300.0f : mouseAfter);
    if (!turns) {
        QCOMPARE(turned.count(), 0);
        QCOMPARE(rig.player.volume(), volumeBefore);
        return;
    }
    QCOMPARE(turned.count(), 1);
    QCOMPARE(turned.at(0).at(0).toFloat(), after);
    // The volume follows the angle rounded to hundredths; for example 110 / 270 = 0.4074, which
    // gives 0.41.
    QVERIFY(near(rig.player.volume(), std::nearbyint(after / 270.0f * 100.0f) / 100.0f));
}

void TestVolumeControl::wheelAtAnEndEndsADrag() {
    Rig rig;
    // Mouse angle 315 gives dial 180 and arms the drag.
    rig.control.press(Qt::LeftButton, at(315)); // dial angle 180
    QVERIFY(rig.control.dragging());
    // 180 + 30 = 210 stays inside the range and keeps the drag. Adding 60 more would reach 270,
    // where the drag ends.
    rig.control.wheel(-120, Qt::ShiftModifier);
    QCOMPARE(rig.control.dialAngle(), 210.0f);
    QVERIFY(rig.control.dragging());
    rig.control.wheel(-120, Qt::ControlModifier);
    QCOMPARE(rig.control.dialAngle(), 270.0f);
    QVERIFY(!rig.control.dragging());
}

void TestVolumeControl::firstWheelTurnStartsFromZero() {
    // At start the dial shows the saved volume while its angle is 0.
    for (const auto& [delta, angle] : {std::pair{120, 0.0f}, std::pair{-120, 10.0f}}) {
        // Turning away from the user at angle 0 keeps 0 and level 0, while turning toward the user
        // gives 10 degrees and level 0.04.
        Rig rig;
        QCOMPARE(rig.control.dialAngle(), 0.0f);
        rig.control.wheel(delta, Qt::NoModifier);
        QCOMPARE(rig.control.dialAngle(), angle);
        QVERIFY(near(rig.control.level(), std::nearbyint(angle / 270.0f * 100.0f) / 100.0f));
    }
    // A press in the gap sets the angle to 0 too; the next turn toward the
    // user gives 10 degrees.
    Rig rig;
    rig.control.setDialAngle(200.0f);
    // Mouse angle 100 lies in the left half of the gap, so the 200 set before is dropped to 0.
    rig.control.press(Qt::LeftButton, at(100));
    rig.control.wheel(-120, Qt::NoModifier);
    QCOMPARE(rig.control.dialAngle(), 10.0f);
}

void TestVolumeControl::volumeLevelIsThePlayersReadBack() {
    // 10/270 = 0.037...: the player keeps 0.04.
    Rig rig;
    // One step toward the user from 0 gives 10 degrees.
    rig.control.wheel(-120, Qt::NoModifier);
    QCOMPARE(rig.player.volume(), 0.04f);
    QCOMPARE(rig.control.level(), 0.04f);
    QCOMPARE(rig.control.dialAngle(), 10.0f);
}

void TestVolumeControl::withoutAFileTheDialsOwnValueIsKept() {
    // The player reads 1 without media; that would make the next file play
    // at full volume.
    Rig rig(false);
    rig.control.setLevel(0.5f);
    QCOMPARE(rig.player.volume(), 1.0f);
    // With no file, the level is the dial's own exact ratio, 10 / 270, not a value rounded to
    // hundredths by the player.
    rig.control.wheel(-120, Qt::NoModifier);
    QCOMPARE(rig.control.level(), 10.0f / 270.0f);
    rig.control.press(Qt::LeftButton, at(270));
    // Dragging to the right puts the dial at 225, and the level becomes the exact ratio 225 / 270.
    rig.control.move(at(0));
    QCOMPARE(rig.control.level(), 225.0f / 270.0f);
    // Once a file is open, the player's read-back counts again.
    rig.player.load("/m/a.mp4");
    // Back at the top the dial is 135, which gives a level of 0.5.
    rig.control.move(at(270));
    QCOMPARE(rig.control.level(), 0.5f);
}

// Bars are the level times 100, rounded half to even (12.5 gives 12 and 37.5 gives 38) and clamped
// to 0..100.
void TestVolumeControl::levelBars_data() {
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::addColumn<int>("barLeft");
    QTest::addColumn<int>("barRight");
    QTest::newRow("half and quarter") << 0.5f << 0.25f << 50 << 25;
    QTest::newRow("silence") << 0.0f << 0.0f << 0 << 0;
    QTest::newRow("full") << 1.0f << 1.0f << 100 << 100;
    QTest::newRow("halves to even") << 0.125f << 0.375f << 12 << 38;
    QTest::newRow("out of range is clamped") << 1.5f << -0.2f << 100 << 0;
}

void TestVolumeControl::levelBars() {
    QFETCH(float, left);
    QFETCH(float, right);
    QFETCH(int, barLeft);
    QFETCH(int, barRight);
    const LevelBarValues v = levelBarValues({left, right});
    QCOMPARE(v.left, barLeft);
    QCOMPARE(v.right, barRight);
}

namespace {

constexpr int kWaitMs = 5000;

// The last bar values a LevelMeter reported.
QPair<int, int> lastBars(const QSignalSpy& spy) {
    if (spy.isEmpty())
        return {-1, -1};
    return {spy.last().at(0).toInt(), spy.last().at(1).toInt()};
}

} // namespace

void TestVolumeControl::levelMeterRestsWhileSilentAndWakesOnSound() {
    FakeAudioMeter meter;
    QTimer timer;
    timer.setInterval(5);
    // The meter is driven by the timer passed in, so the test can check whether the timer is
    // active.
    LevelMeter levels(&meter, timer);
    QSignalSpy bars(&levels, &LevelMeter::barsChanged);

    // Sound at the start: shown at once, then on every tick.
    meter.setLevels({0.5f, 0.25f});
    // start reads the levels at once, before the first timer tick.
    levels.start();
    QCOMPARE(lastBars(bars), qMakePair(50, 25));
    QVERIFY(timer.isActive());
    // While there is sound, the meter is read on every tick and does not watch for sound.
    QTRY_VERIFY_WITH_TIMEOUT(meter.reads >= 4, kWaitMs);
    QVERIFY(timer.isActive());
    QVERIFY(!meter.watching());

    // Silence: the bars fall to 0 and the timer rests, watching for sound.
    meter.setLevels({});
    // On silence the bars drop to 0, the timer stops, and the meter is set to watch for sound
    // instead.
    QTRY_VERIFY_WITH_TIMEOUT(!timer.isActive(), kWaitMs);
    QCOMPARE(lastBars(bars), qMakePair(0, 0));
    QVERIFY(meter.watching());
    const int reads = meter.reads;
    const qsizetype reports = bars.size();
    // For 50 ms of rest there are no reads and no reports, so the timer really stopped.
    QTest::qWait(50);
    QCOMPARE(meter.reads, reads);
    QCOMPARE(bars.size(), reports);

    // Too quiet to show on a bar: still resting.
    meter.setLevels({0.004f, 0.001f});
    // 0.004 and 0.001 round to 0 on a bar, so these levels are too quiet to wake the meter.
    QTest::qWait(50);
    QVERIFY(!timer.isActive());
    QVERIFY(meter.watching());

    // Sound again: read at once, and the timer runs again.
    meter.setLevels({0.3f, 0.0f});
    QTRY_VERIFY_WITH_TIMEOUT(timer.isActive(), kWaitMs);
    // The first report after the rest is 30, taken from the reading at wake-up, and the meter
    // stops watching.
    QCOMPARE(bars.at(reports).at(0).toInt(), 30);
    QVERIFY(!meter.watching());

    // One quiet tick between sounds does not put it to rest.
    meter.setLevels({});
    QTRY_VERIFY_WITH_TIMEOUT(lastBars(bars) == qMakePair(0, 0), kWaitMs);
    // Silence that is followed by sound before the meter rests leaves the timer running.
    meter.setLevels({0.2f, 0.2f});
    QTRY_VERIFY_WITH_TIMEOUT(lastBars(bars) == qMakePair(20, 20), kWaitMs);
    QVERIFY(timer.isActive());
}

void TestVolumeControl::levelMeterWithoutMeterNeverTicks() {
    QTimer timer;
    timer.setInterval(5);
    // With no meter, start reports 0, 0 once and never starts the timer.
    LevelMeter levels(nullptr, timer);
    QSignalSpy bars(&levels, &LevelMeter::barsChanged);
    levels.start();
    QCOMPARE(lastBars(bars), qMakePair(0, 0));
    QVERIFY(!timer.isActive());
}

void TestVolumeControl::levelMeterDisarmsItsNoticeWhenDestroyed() {
    FakeAudioMeter meter;
    QTimer timer;
    timer.setInterval(5);
    auto levels = std::make_unique<LevelMeter>(&meter, timer);
    levels->start();
    QTRY_VERIFY_WITH_TIMEOUT(meter.watching(), kWaitMs);
    // Destroying the LevelMeter turns the meter's watching off, so sound afterwards cannot restart
    // the timer.
    levels.reset();
    QVERIFY(!meter.watching());
    meter.setLevels({0.5f, 0.5f});
    QTest::qWait(20);
    QVERIFY(!timer.isActive());
}

// Generates main with a core application and no GUI, which the control and meter tests are enough
// for.
QTEST_GUILESS_MAIN(TestVolumeControl)
#include "tst_volumecontrol.moc"
