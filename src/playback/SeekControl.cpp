/*
 * Turns the user's seek inputs into positions. The seek namespace holds the widget-free
 * arithmetic: steps per modifier, targets for keys, wheel and click, and the play step.
 * SeekControl applies it through its Deps. The wheel, slider keys, bar press and play-step tick
 * only write the slider, and that write comes back as sliderChanged(), which seeks the main
 * player. Only windowKey() sets the player's time directly.
 */
#include "playback/SeekControl.h"

#include <QTimer>

#include <cmath>

namespace velumo {

namespace seek {

// Each test overwrites step, so the last matching modifier wins: Shift+Ctrl gives 60, Shift+Alt
// gives 5.
int keyStep(Qt::KeyboardModifiers modifiers) {
    int step = kStepTable[1];
    if (modifiers.testFlag(Qt::ShiftModifier))
        step = kStepTable[2];
    if (modifiers.testFlag(Qt::ControlModifier))
        step = kStepTable[3];
    if (modifiers.testFlag(Qt::AltModifier))
        step = kStepTable[0];
    return step;
}

// Returns on the first match, so the order differs from keyStep(): Shift+Alt gives 30 here but 5
// there.
int wheelStep(Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier))
        return kStepTable[2];
    if (modifiers.testFlag(Qt::ControlModifier))
        return kStepTable[3];
    if (modifiers.testFlag(Qt::AltModifier))
        return kStepTable[0];
    return kStepTable[1];
}

std::optional<MediaTime> windowKeyTarget(int key, Qt::KeyboardModifiers modifiers,
                                         MediaTime current) {
    // Example: current at 90 s with Right and no modifier gives 90 + 10 = 100 s, then it is scaled
    // back to units and cut toward zero.
    const float ts =
        static_cast<float>(static_cast<double>(current) / static_cast<double>(kUnitsPerSecond));
    const float s = static_cast<float>(keyStep(modifiers));
    float target;
    switch (key) {
    case Qt::Key_PageDown:
        target = ts + 1.0f;
        break;
    case Qt::Key_PageUp:
        target = ts - 1.0f;
        break;
    case Qt::Key_Right:
        target = ts + s;
        break;
    case Qt::Key_Left:
        target = ts - s;
        break;
    default:
        return std::nullopt;
    }
    return static_cast<MediaTime>(
        std::trunc(static_cast<double>(target) * static_cast<double>(kUnitsPerSecond)));
}

std::optional<double> sliderKeyTarget(int key, Qt::KeyboardModifiers modifiers, double value) {
    const int s = keyStep(modifiers);
    switch (key) {
    case Qt::Key_PageDown:
        return value + 1;
    case Qt::Key_PageUp:
        return value - 1;
    case Qt::Key_Right:
        return value + s;
    case Qt::Key_Left:
        return value - s;
    default:
        return std::nullopt;
    }
}

std::optional<double> sliderStandardTarget(int key, double value, double minimum, double maximum) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return value - 1;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return value + 1;
    case Qt::Key_Home:
        return minimum;
    case Qt::Key_End:
        return maximum;
    default:
        return std::nullopt;
    }
}

double wheelTarget(Qt::KeyboardModifiers modifiers, int delta, double value) {
    // sign is -1, 0 or 1. At value 200 with no modifier, a delta of 120 gives 190, a delta of -240
    // gives 210, and 0 leaves the value as it is.
    const int sign = (delta > 0) - (delta < 0);
    return value - sign * wheelStep(modifiers);
}

double barClickTarget(double maximum, double x, double width) {
    // Example: maximum 600, x 150 and width 300 give 300; the width test keeps a zero-width bar
    // from dividing by zero.
    return width > 0 ? maximum * x / width : 0.0;
}

int playStepSeconds(double boxValue) {
    // nearbyint follows the default rounding mode, nearest with halves to even: 2.5 gives 2 and
    // 3.5 gives 4.
    return static_cast<int>(std::nearbyint(boxValue));
}

} // namespace seek

SeekControl::SeekControl(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {}

void SeekControl::sliderChanged(double seconds) {
    // A live guard means the transport moved the slider to follow the player, which already stands
    // there, so no seek is made.
    if (m_d.gate.guarded())
        return;
    m_d.mainPlayer.setCurrentTime(mediaTimeFromSeconds(seconds));
}

void SeekControl::windowKey(int key, Qt::KeyboardModifiers modifiers) {
    if (const auto target = seek::windowKeyTarget(key, modifiers, m_d.mainPlayer.currentTime()))
        m_d.mainPlayer.setCurrentTime(*target);
}

bool SeekControl::sliderKey(int key, Qt::KeyboardModifiers modifiers) {
    const Slider& slider = m_d.slider;
    bool handled = false;
    if (const auto target = seek::sliderKeyTarget(key, modifiers, slider.value())) {
        // The standard handling below reads slider.value() again and so builds on this write:
        // Right at 100 with no modifier and maximum 600 ends at 110 + 1 = 111.
        slider.setValue(*target);
        handled = true;
    }
    if (const auto target =
            seek::sliderStandardTarget(key, slider.value(), 0.0, slider.maximum())) {
        slider.setValue(*target);
        handled = true;
    }
    return handled;
}

void SeekControl::wheel(Qt::KeyboardModifiers modifiers, int delta) {
    m_d.slider.setValue(seek::wheelTarget(modifiers, delta, m_d.slider.value()));
}

void SeekControl::barPressed(double x, double width) {
    m_d.slider.setValue(seek::barClickTarget(m_d.slider.maximum(), x, width));
}

void SeekControl::stepChanged(double boxValue) {
    m_stepSeconds = seek::playStepSeconds(boxValue);
    // Any nonzero step runs the timer, a negative one included; 0 stops the ticks.
    if (m_stepSeconds != 0)
        m_d.stepTimer.start();
    else
        m_d.stepTimer.stop();
}

void SeekControl::stepTick() {
    if (m_d.gate.held())
        return;
    // The write seeks through sliderChanged() like any user change.
    m_d.slider.setValue(m_d.slider.value() + m_stepSeconds);
}

} // namespace velumo
