#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"
#include "playback/SliderGate.h"

#include <QObject>
#include <functional>
#include <optional>

class QTimer;

namespace velumo {

// The seek steps of the modifier keys, in seconds: Alt, none, Shift, Ctrl
// (the first four), then the longer intervals.
inline constexpr int kStepTable[7] = {5, 10, 30, 60, 180, 300, 600};

// Decisions of seeking, free of widgets and players.
namespace seek {

// Step of the step keys: 10 s; Shift makes it 30, then Ctrl 60, then Alt 5,
// each later test overriding the earlier ones (Alt wins).
int keyStep(Qt::KeyboardModifiers modifiers);
// Step of the wheel: the first held of Shift (30), Ctrl (60), Alt (5)
// decides; none gives 10.
int wheelStep(Qt::KeyboardModifiers modifiers);

// Target of the main window's step keys (Page Down/Up: +/- 1 s, Right/Left:
// +/- the key step) from the position `current`, computed in seconds as
// 32-bit floats and cut toward zero to a whole unit. Not limited to the
// file's length: a target before 0 is passed on. Empty for any other key.
std::optional<MediaTime> windowKeyTarget(int key, Qt::KeyboardModifiers modifiers,
                                         MediaTime current);

// The slider's key handler: Page Down/Up +/- 1, Right/Left +/- the key step
// from the slider value `value` (seconds). Empty for any other key.
std::optional<double> sliderKeyTarget(int key, Qt::KeyboardModifiers modifiers, double value);
// The slider's standard key handling with its step of 1 s: Left and Up -1,
// Right and Down +1, Home `minimum`, End `maximum`. Empty for any other key
// (Page Up and Page Down included).
std::optional<double> sliderStandardTarget(int key, double value, double minimum, double maximum);

// Slider value after one wheel turn with angle `delta`: turned away from the
// user (positive) moves back by the wheel step, towards the user forward;
// the size of the delta does not matter.
double wheelTarget(Qt::KeyboardModifiers modifiers, int delta, double value);

// Slider value for a click at `x` on a bar `width` wide whose maximum is
// `maximum` seconds; 0 for a bar without width.
double barClickTarget(double maximum, double x, double width);

// The play step in whole seconds from the step box's value, rounded to the
// nearest integer with halves to even.
int playStepSeconds(double boxValue);

} // namespace seek

// Every way the user moves the main player's position. The slider is the
// hub: the wheel, the slider's keys, the bar click and the play step only
// write the slider's value, and a change of that value that does not come
// from the transport (no guard of the slider gate alive) seeks the player.
// Holds the play step. GUI thread only.
class SeekControl : public QObject {
    Q_OBJECT
public:
    // The seek slider as seen from here: its value, range and writer, in
    // seconds. A write is limited to the range and reports a change (and so
    // comes back through sliderChanged()) only when the value changes.
    struct Slider {
        std::function<double()> value;
        std::function<double()> maximum;
        std::function<void(double)> setValue;
    };
    struct Deps {
        IMediaPlayer& mainPlayer;
        // The play-step timer (500 ms), owned by the program.
        QTimer& stepTimer;
        Slider slider;
        SliderGate& gate;
    };

    explicit SeekControl(const Deps& deps, QObject* parent = nullptr);

    // The slider's value changed to `seconds`: seeks there unless the
    // transport is moving the slider. A player failure is ignored.
    void sliderChanged(double seconds);
    // A key press in the main window, before any control handles it: the
    // step keys seek the player directly.
    void windowKey(int key, Qt::KeyboardModifiers modifiers);
    // A key press on the focused slider, after windowKey(): the slider's
    // step, then its standard handling. True when the key was one of the
    // slider's (the caller then keeps the toolkit's own handling away).
    bool sliderKey(int key, Qt::KeyboardModifiers modifiers);
    // A wheel turn over the video or the seek panel.
    void wheel(Qt::KeyboardModifiers modifiers, int delta);
    // A press of any mouse button at `x` on the position bar `width` wide.
    void barPressed(double x, double width);
    // The step box changed (also after a file load): sets the play step and
    // switches the play-step timer.
    void stepChanged(double boxValue);
    // The play-step timer's tick: the slider jumps the play step ahead,
    // unless the user holds its thumb.
    void stepTick();

    // The play step in seconds, 0 = off.
    int stepSeconds() const { return m_stepSeconds; }
    // Sets the play step (restored from the settings) without switching the
    // timer.
    void setStepSeconds(int seconds) { m_stepSeconds = seconds; }

private:
    Deps m_d;
    int m_stepSeconds = 0;
};

} // namespace velumo
