/*
 * Turns pointer offsets and wheel turns into a dial angle of 0 to 270 degrees, and that angle into
 * the main player's volume. press() arms a drag and move() feeds later offsets through
 * dialGeometry(), while wheel() and turnTo() set the angle directly. Each of these ends in
 * applyAngle(), which clamps the angle, emits rotationChanged() and sets the volume and level().
 */
#include "playback/VolumeControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velumo {

namespace {

// arctan(a) in degrees, rounded to a float.
float atanDegrees(float a) {
    return static_cast<float>(std::atan(static_cast<double>(a)) * 180.0 / std::numbers::pi);
}

} // namespace

// The dial angle is the screen angle less 135, so the lower-left end of the range (screen 135)
// reads 0. For example, offset (-10, -10) gives screen 225 and dial 90.
DialAngles dialGeometry(float dx, float dy, float unchangedDial) {
    float tank = 0.0f;
    if (dx == 0.0f && dy == 0.0f)
        return {unchangedDial, tank};
    if (dx == 0.0f)
        return dy > 0.0f ? DialAngles{0.0f, 90.0f} : DialAngles{135.0f, 270.0f};
    if (dy == 0.0f)
        return dx > 0.0f ? DialAngles{225.0f, 0.0f} : DialAngles{45.0f, 180.0f};
    // In the lower right, screen 0 to 90 would give -135 to -45, so 360 is added, giving 225 to
    // 315. Offset (10, 10) gives screen 45 and dial 270, the maximum.
    if (dx > 0.0f && dy > 0.0f) {
        tank = atanDegrees(dy / dx);
        return {360.0f + tank - 135.0f, tank};
    }
    if (dx < 0.0f && dy > 0.0f)
        tank = 90.0f - atanDegrees(dx / dy);
    else if (dx < 0.0f)
        tank = 180.0f + atanDegrees(dy / dx);
    else
        tank = 270.0f - atanDegrees(dx / dy);
    return {tank - 135.0f, tank};
}

VolumeControl::VolumeControl(IMediaPlayer& mainPlayer, QObject* parent)
    : QObject(parent), m_player(mainPlayer) {}

void VolumeControl::press(Qt::MouseButton button, QPointF offset) {
    if (button != Qt::LeftButton)
        return;
    const DialAngles a =
        dialGeometry(static_cast<float>(offset.x()), static_cast<float>(offset.y()), m_dialAngle);
    m_dialAngle = a.dial;
    m_mouseAngle = a.mouse;
    // A press in the bottom gap, where the dial angle is at or below 0 or at or above 270, arms no
    // drag.
    m_dragging = a.dial > 0.0f && a.dial < kFullTurn;
    if (!m_dragging)
        m_dialAngle = 0.0f;
}

void VolumeControl::move(QPointF offset) {
    if (!m_dragging)
        return;
    const DialAngles a =
        dialGeometry(static_cast<float>(offset.x()), static_cast<float>(offset.y()), m_dialAngle);
    m_dialAngle = a.dial;
    m_mouseAngle = a.mouse;
    applyAngle();
}

void VolumeControl::release() {
    m_dragging = false;
}

void VolumeControl::wheel(int delta, Qt::KeyboardModifiers modifiers) {
    // Touchpads send turns without a delta at the start and end of a scroll.
    if (delta == 0)
        return;
    float step = kStepPlain;
    if (modifiers.testFlag(Qt::ShiftModifier))
        step = kStepShift;
    else if (modifiers.testFlag(Qt::ControlModifier))
        step = kStepCtrl;
    else if (modifiers.testFlag(Qt::AltModifier))
        step = kStepAlt;
    const float sign = delta > 0 ? 1.0f : (delta < 0 ? -1.0f : 0.0f);
    // A positive delta subtracts the step: at 100 degrees, a plain turn away gives 90.
    m_dialAngle = m_dialAngle - sign * step;
    applyAngle();
}

void VolumeControl::turnTo(double level) {
    m_dialAngle = static_cast<float>(std::clamp(level, 0.0, 1.0) * kFullTurn);
    m_dragging = false;
    applyAngle();
}

void VolumeControl::showLevel(float level) {
    emit rotationChanged(level * kFullTurn);
}

void VolumeControl::applyAngle() {
    // At either end the screen angle is set to that end's own (135 for 0, 45 for 270), and a drag
    // stops.
    if (m_dialAngle <= 0.0f) {
        m_dialAngle = 0.0f;
        m_mouseAngle = 135.0f;
        m_dragging = false;
    } else if (m_dialAngle >= kFullTurn) {
        m_dialAngle = kFullTurn;
        m_mouseAngle = 45.0f;
        m_dragging = false;
    }
    emit rotationChanged(m_dialAngle);
    // For example, 135 degrees gives a level of 0.5.
    const float level = m_dialAngle / kFullTurn;
    m_player.setVolume(level);
    // Without media the player ignores the volume and reads 1; the next file
    // would then play at full volume. Keep the dial's own value instead.
    m_level = m_player.state() == MediaState::Unavailable ? level : m_player.volume();
}

} // namespace velumo
