/*
 * Tests seek stepping in two layers: the pure functions in seek pick a step for a set of modifiers
 * and a target for a window key, and SeekControl turns keys, wheel turns, bar clicks and
 * step-timer ticks into seeks on a fake player. Rig wires a SeekControl to a fake 600 s file that
 * is playing, a 500 ms step timer, a SliderGate and a slider in seconds built from lambdas over
 * Rig's own fields. A slider change reaches the control only through Rig::write. The seekRequests
 * the fake records show, in order, every seek that a press, turn, click or tick produced.
 */
#include "FakeMediaPlayer.h"
#include "playback/SeekControl.h"

#include <QTest>
#include <QTimer>

#include <QList>
#include <algorithm>

using namespace velumo;

namespace {

// In the rows below 1.3 s is 13'000'000 and half a unit is 0.00000005 s, so one unit is a tenth of
// a microsecond.
constexpr MediaTime kSecond = kUnitsPerSecond;
using Mods = Qt::KeyboardModifiers;

// A slider in seconds that keeps its value within 0..maximum and reports a
// change, as the seek slider does, only when the value changes.
struct Rig {
    // Members are built in declaration order, so control is built last and deps() finds the
    // player, timer, gate and slider fields already built; control must stay declared after them.
    Rig() : control(deps()) {
        fake.addMedia("clip.mp4", 600 * kSecond);
        fake.load("clip.mp4");
        fake.play();
        // playStep checks that changing the step leaves this 500 ms interval as it is.
        stepTimer.setInterval(500);
    }
    // The slider lambdas capture this and read value and maximum each time they are called, so a
    // test may set r.value or r.maximum directly to place the thumb without reporting a change or
    // seeking.
    SeekControl::Deps deps() {
        return {player, stepTimer,
                SeekControl::Slider{[this] { return value; }, [this] { return maximum; },
                                    [this](double v) { write(v); }},
                gate};
    }
    void write(double v) {
        // Clamping comes before the comparison, so a write past either end that lands on the
        // current value reports nothing: with the value at 600, writing 610 leaves 600 and seeks
        // nothing.
        v = std::clamp(v, 0.0, maximum);
        if (v == value)
            return;
        value = v;
        // Only a real change is passed to sliderChanged, which seeks only when no guard is held,
        // as sliderChangeSeeksOnlyWithGuardDown shows.
        control.sliderChanged(v);
    }
    // The transport's last tick put the slider at the position.
    void follow() {
        // The guard keeps sliderChanged from seeking while the slider is moved to the playing
        // position, e.g. 100 s becomes the value 100.0 with no request; it is released at the end
        // of the call.
        const SliderGate::Guard guard = gate.guard();
        write(static_cast<double>(player.currentTime()) / kSecond);
    }

    FakeMediaPlayer fake;
    // The same object as fake, under the name the deps and the tests use.
    FakeMediaPlayer& player = fake;
    SliderGate gate;
    QTimer stepTimer;
    double value = 0;
    double maximum = 600;
    SeekControl control;
};

} // namespace

class SeekControlTest : public QObject {
    Q_OBJECT
private slots:
    void modifierSteps_data();
    void modifierSteps();
    void windowKeys_data();
    void windowKeys();
    void floatExample();
    void windowKeySeeksThePlayer();
    void noFileSeeksNothing();
    void sliderFocusedNetEffects_data();
    void sliderFocusedNetEffects();
    void sliderChangeSeeksOnlyWithGuardDown();
    void wheel_data();
    void wheel();
    void barClick_data();
    void barClick();
    void playStep_data();
    void playStep();
    void playStepLeavesAHeldThumbAlone();
};

void SeekControlTest::modifierSteps_data() {
    QTest::addColumn<Mods>("mods");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("wheel");
    const Mods shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("none") << Mods() << 10 << 10;
    QTest::newRow("Shift") << shift << 30 << 30;
    QTest::newRow("Ctrl") << ctrl << 60 << 60;
    QTest::newRow("Alt") << alt << 5 << 5;
    // For keys Alt wins over the others and Ctrl wins over Shift; for the wheel Shift wins over
    // the others and Ctrl wins over Alt. So one set of modifiers can give different steps, e.g.
    // Shift+Alt steps 5 s by key and 30 s by wheel.
    QTest::newRow("Shift+Ctrl") << (shift | ctrl) << 60 << 30;
    QTest::newRow("Shift+Alt") << (shift | alt) << 5 << 30;
    QTest::newRow("Ctrl+Alt") << (ctrl | alt) << 5 << 60;
    QTest::newRow("Shift+Ctrl+Alt") << (shift | ctrl | alt) << 5 << 30;
    // The keypad modifier alone leaves the plain 10 s step.
    QTest::newRow("keypad only") << Mods(Qt::KeypadModifier) << 10 << 10;
}

void SeekControlTest::modifierSteps() {
    QFETCH(Mods, mods);
    QFETCH(int, key);
    QFETCH(int, wheel);
    QCOMPARE(seek::keyStep(mods), key);
    QCOMPARE(seek::wheelStep(mods), wheel);
}

void SeekControlTest::windowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Mods>("mods");
    QTest::addColumn<MediaTime>("current");
    QTest::addColumn<MediaTime>("target"); // -1: no seek
    const MediaTime at100 = 100 * kSecond;
    // Right and Left move by keyStep from the current time; Page Down and Page Up always move one
    // second.
    QTest::newRow("Right") << int(Qt::Key_Right) << Mods() << at100 << 110 * kSecond;
    QTest::newRow("Left") << int(Qt::Key_Left) << Mods() << at100 << 90 * kSecond;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << Mods() << at100 << 101 * kSecond;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << Mods() << at100 << 99 * kSecond;
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << Mods(Qt::ShiftModifier) << at100
                                 << 130 * kSecond;
    QTest::newRow("Ctrl+Alt+Right")
        << int(Qt::Key_Right) << Mods(Qt::ControlModifier | Qt::AltModifier) << at100
        << 105 * kSecond;
    QTest::newRow("Shift+Ctrl+Right")
        << int(Qt::Key_Right) << Mods(Qt::ShiftModifier | Qt::ControlModifier) << at100
        << 160 * kSecond;
    QTest::newRow("Page Down ignores modifiers")
        << int(Qt::Key_PageDown) << Mods(Qt::ControlModifier) << at100 << 101 * kSecond;
    // There is no clamping here: 3 s minus 10 s gives −7 s, and the player is left to handle it.
    QTest::newRow("Left before 0 is passed on")
        << int(Qt::Key_Left) << Mods() << 3 * kSecond << MediaTime(-70'000'000);
    // 2.3 s is 2.2999999523... as a float: the result is cut, not rounded.
    QTest::newRow("cut toward zero")
        << int(Qt::Key_PageDown) << Mods() << MediaTime(13'000'000) << MediaTime(22'999'999);
    // 0.3 s minus 1 s, held as a float, is a little smaller in size than 0.7 s, and cutting it
    // keeps −6'999'999 units.
    QTest::newRow("negative cut toward zero")
        << int(Qt::Key_PageUp) << Mods() << MediaTime(3'000'000) << MediaTime(-6'999'999);
    QTest::newRow("Up seeks nothing") << int(Qt::Key_Up) << Mods() << at100 << MediaTime(-1);
    QTest::newRow("Space seeks nothing") << int(Qt::Key_Space) << Mods() << at100 << MediaTime(-1);
}

void SeekControlTest::windowKeys() {
    QFETCH(int, key);
    QFETCH(Mods, mods);
    QFETCH(MediaTime, current);
    QFETCH(MediaTime, target);
    const auto got = seek::windowKeyTarget(key, mods, current);
    // An empty result, for keys that seek nothing, is read as −1 to match the table.
    QCOMPARE(got.value_or(-1), target);
}

void SeekControlTest::floatExample() {
    // 10 h 0.1234567 s is held as the float nearest to it, 36000.125 s.
    const MediaTime t = 36000 * kSecond + 1'234'567;
    // 36000.125 + 10 is exact as a float, so the sub-second part comes back as 1'250'000 units,
    // not the 1'234'567 that went in; Left gives 35990.125 the same way.
    QCOMPARE(seek::windowKeyTarget(Qt::Key_Right, {}, t).value(), 36010 * kSecond + 1'250'000);
    QCOMPARE(seek::windowKeyTarget(Qt::Key_Left, {}, t).value(), 35990 * kSecond + 1'250'000);
}

void SeekControlTest::windowKeySeeksThePlayer() {
    Rig r;
    r.player.setCurrentTime(3 * kSecond);
    // Clearing first leaves only the requests the keys make below.
    r.player.seekRequests.clear();
    // Left asks for 3 − 10 = −7 s, the first request recorded, and the fake then sits at 0.
    r.control.windowKey(Qt::Key_Left, {});
    QCOMPARE(r.player.currentTime(), MediaTime(0)); // the player clamps
    // Ctrl+Alt steps 5 s from the clamped 0, giving 5 s.
    r.control.windowKey(Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(r.player.currentTime(), 5 * kSecond);
    // Escape is no seek key, so the list still holds exactly the two requests.
    r.control.windowKey(Qt::Key_Escape, {});
    QCOMPARE(r.player.seekRequests, (QList<MediaTime>{-7 * kSecond, 5 * kSecond}));
    QCOMPARE(r.value, 0.0); // the keys of the window leave the slider alone
}

void SeekControlTest::noFileSeeksNothing() {
    Rig r;
    // With the file cleared, Right records no request at all, not even one the player would clamp.
    r.player.clear();
    r.control.windowKey(Qt::Key_Right, {});
    QCOMPARE(r.player.currentTime(), MediaTime(0));
    QVERIFY(r.player.seekRequests.isEmpty());
}

void SeekControlTest::sliderFocusedNetEffects_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("v");            // slider value before the press
    QTest::addColumn<double>("ends");         // slider value after it
    QTest::addColumn<QList<double>>("seeks"); // seeks, in order, in seconds
    QTest::addColumn<bool>("handled");
    // Each seeks list starts with the window key's seek from the playing position, v + 0.25, then
    // holds each slider change: for Page Down that is 101.25 and then 101 from the slider at 100.
    // Up, Down, Home and End seek nothing from the window and reach only the slider.
    QTest::newRow("Right") << int(Qt::Key_Right) << 100.0 << 111.0
                           << QList<double>{110.25, 110, 111} << true;
    QTest::newRow("Left") << int(Qt::Key_Left) << 100.0 << 89.0 << QList<double>{90.25, 90, 89}
                          << true;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 100.0 << 101.0
                               << QList<double>{101.25, 101} << true;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 100.0 << 99.0 << QList<double>{99.25, 99}
                             << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << 100.0 << 101.0 << QList<double>{101} << true;
    QTest::newRow("Up") << int(Qt::Key_Up) << 100.0 << 99.0 << QList<double>{99} << true;
    QTest::newRow("Home") << int(Qt::Key_Home) << 100.0 << 0.0 << QList<double>{0} << true;
    QTest::newRow("End") << int(Qt::Key_End) << 100.0 << 600.0 << QList<double>{600} << true;
    // From 4 s the window seeks 4.25 − 10 = −5.75; the slider clamps to 0 and seeks it once, since
    // Rig::write drops writes that leave the value unchanged.
    QTest::newRow("Left near 0 stops at 0")
        << int(Qt::Key_Left) << 4.0 << 0.0 << QList<double>{-5.75, 0} << true;
    // At 600 every slider move clamps back to 600, so only the window's 610 s request is recorded.
    QTest::newRow("Right at the end seeks only from the window")
        << int(Qt::Key_Right) << 600.0 << 600.0 << QList<double>{610} << true;
    QTest::newRow("other key") << int(Qt::Key_A) << 100.0 << 100.0 << QList<double>{} << false;
}

void SeekControlTest::sliderFocusedNetEffects() {
    QFETCH(int, key);
    QFETCH(double, v);
    QFETCH(double, ends);
    QFETCH(QList<double>, seeks);
    QFETCH(bool, handled);
    Rig r;
    // Playback has moved on a quarter second since the slider's last tick.
    r.player.setCurrentTime(mediaTimeFromSeconds(v));
    r.follow();
    r.player.setCurrentTime(mediaTimeFromSeconds(v + 0.25));
    r.player.seekRequests.clear();
    // Both handlers get the same press, the window first, and the row checks their combined
    // effect.
    r.control.windowKey(key, {});
    // sliderKey reports whether it used the key; only the letter row is declined.
    QCOMPARE(r.control.sliderKey(key, {}), handled);
    QCOMPARE(r.value, ends);
    QList<double> seen;
    for (MediaTime t : r.player.seekRequests)
        seen.append(static_cast<double>(t) / kSecond);
    QCOMPARE(seen, seeks);
}

void SeekControlTest::sliderChangeSeeksOnlyWithGuardDown() {
    Rig r;
    {
        // With the guard held the slider value changes to 42.5, but sliderChanged makes no seek.
        const SliderGate::Guard guard = r.gate.guard();
        r.write(42.5);
        QVERIFY(r.player.seekRequests.isEmpty());
    }
    r.write(42.0000000251); // rounded to the nearest unit
    QCOMPARE(r.player.seekRequests, QList<MediaTime>{420'000'000});
    r.write(42.0000000251); // unchanged: no change reported, no seek
    QCOMPARE(r.player.seekRequests.size(), 1);
    r.control.sliderChanged(0.00000005); // half a unit: halves to even
    QCOMPARE(r.player.currentTime(), MediaTime(0));
    // 1.5 units likewise round to the even 2.
    r.control.sliderChanged(0.00000015);
    QCOMPARE(r.player.currentTime(), MediaTime(2));
}

void SeekControlTest::wheel_data() {
    QTest::addColumn<Mods>("mods");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("ends");
    // A positive delta moves back and a negative one moves forward by wheelStep, whatever its
    // size, so Alt's 240 still moves only 5 s; Rig's clamping keeps ends within 0..600.
    QTest::newRow("away moves back") << Mods() << 120 << 100.0 << 90.0;
    QTest::newRow("towards moves forward") << Mods() << -120 << 100.0 << 110.0;
    QTest::newRow("size does not matter") << Mods() << -15 << 100.0 << 110.0;
    QTest::newRow("no delta") << Mods() << 0 << 100.0 << 100.0;
    QTest::newRow("Ctrl+Alt") << Mods(Qt::ControlModifier | Qt::AltModifier) << -120 << 100.0
                              << 160.0;
    QTest::newRow("Shift+Ctrl") << Mods(Qt::ShiftModifier | Qt::ControlModifier) << -120 << 100.0
                                << 130.0;
    QTest::newRow("Alt") << Mods(Qt::AltModifier) << 240 << 100.0 << 95.0;
    QTest::newRow("not below 0") << Mods() << 120 << 4.0 << 0.0;
    QTest::newRow("not past the end") << Mods(Qt::ControlModifier) << -120 << 590.0 << 600.0;
}

void SeekControlTest::wheel() {
    QFETCH(Mods, mods);
    QFETCH(int, delta);
    QFETCH(double, v);
    QFETCH(double, ends);
    Rig r;
    r.value = v;
    r.control.wheel(mods, delta);
    QCOMPARE(r.value, ends);
    // A seek is expected only when the value moved, since Rig::write reports nothing for the
    // no-delta row.
    QCOMPARE(r.player.seekRequests,
             v == ends ? QList<MediaTime>{} : QList<MediaTime>{mediaTimeFromSeconds(ends)});
}

void SeekControlTest::barClick_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("ends");
    // x over width is the fraction of the 600 s maximum: 93/372 is a quarter, so 150 s. A zero
    // width gives 0.
    QTest::newRow("middle") << 186.0 << 372.0 << 300.0;
    QTest::newRow("left edge") << 0.0 << 372.0 << 0.0;
    QTest::newRow("right edge") << 372.0 << 372.0 << 600.0;
    QTest::newRow("a quarter") << 93.0 << 372.0 << 150.0;
    QTest::newRow("no width") << 5.0 << 0.0 << 0.0;
}

void SeekControlTest::barClick() {
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(double, ends);
    Rig r;
    // Starting from 42 makes every row a change, so each one reaches sliderChanged and seeks,
    // including the rows that end at 0.
    r.value = 42;
    r.control.barPressed(x, width);
    QCOMPARE(r.value, ends);
    QCOMPARE(r.player.currentTime(), mediaTimeFromSeconds(ends));
}

void SeekControlTest::playStep_data() {
    QTest::addColumn<double>("box");
    QTest::addColumn<int>("seconds");
    // The box's seconds are rounded half to even, so 2.5 gives 2 and 3.5 gives 4; 0 turns stepping
    // off.
    QTest::newRow("2.5 to even") << 2.5 << 2;
    QTest::newRow("3.5 to even") << 3.5 << 4;
    QTest::newRow("2.6") << 2.6 << 3;
    QTest::newRow("off") << 0.0 << 0;
    QTest::newRow("ten minutes") << 600.0 << 600;
}

void SeekControlTest::playStep() {
    QFETCH(double, box);
    QFETCH(int, seconds);
    Rig r;
    // The timer runs before the change, so the off row shows stepChanged stopping it.
    r.stepTimer.start();
    r.control.stepChanged(box);
    QCOMPARE(r.control.stepSeconds(), seconds);
    QCOMPARE(r.stepTimer.isActive(), seconds != 0);
    QCOMPARE(r.stepTimer.interval(), 500);
    // A maximum of 2000 keeps two ten-minute steps, 100 + 1200 = 1300, clear of the clamp.
    r.maximum = 2000;
    r.value = 100;
    r.control.stepTick();
    r.control.stepTick();
    // Each tick moves the slider by the step and seeks there; with the step off, neither happens.
    QCOMPARE(r.value, 100.0 + 2 * seconds);
    QCOMPARE(r.player.seekRequests.size(), seconds == 0 ? 0 : 2);
}

void SeekControlTest::playStepLeavesAHeldThumbAlone() {
    Rig r;
    r.control.stepChanged(30);
    r.value = 100;
    // While the thumb is held a tick moves and seeks nothing; once it is released the next tick
    // moves 30 s.
    r.gate.setHeld(true);
    r.control.stepTick();
    QCOMPARE(r.value, 100.0);
    QVERIFY(r.player.seekRequests.isEmpty());
    r.gate.setHeld(false);
    r.control.stepTick();
    QCOMPARE(r.value, 130.0);
}

QTEST_GUILESS_MAIN(SeekControlTest)
#include "tst_seekcontrol.moc"
