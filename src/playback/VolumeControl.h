#pragma once

#include "platform/api/IMediaPlayer.h"

#include <QObject>
#include <QPointF>
#include <Qt>

namespace velumo {

// Angles of the volume dial, in degrees. Screen angles run clockwise from
// the direction pointing right (screen y grows downward): 0 right, 90 down,
// 180 left, 270 up. Dial angles run from 0 (the minimum, at screen angle
// 135, lower left) clockwise over the top to 270 (the maximum, at screen
// angle 45, lower right); the bottom quarter is a gap outside the range.
struct DialAngles {
    float dial;  // dial angle of the pointer; see dialGeometry()
    float mouse; // screen angle of the pointer, 0 up to 360
};

// The pointer's angles around the dial's centre, from its offset (dx, dy)
// from the centre in pixels. `dial` is above 0 and below 270 inside the
// range; the left half of the bottom gap gives -45 up to 0, straight below
// gives 0 and the right half 270 up to 315. At the centre itself `mouse` is
// 0 and `dial` is `unchangedDial`. Computed in 32-bit floats: the screen
// angle is rounded to a float before the dial angle is derived from it.
DialAngles dialGeometry(float dx, float dy, float unchangedDial);

// The volume dial's behaviour: drags and wheel turns set the dial angle,
// the main player's volume and level(), the volume given to every file
// started. GUI thread only.
//
// The dial does not capture the pointer: the caller reports only events
// whose pointer lies over the dial. A drag armed by a press therefore stays
// armed after a release away from the dial, and the dial follows the
// pointer whenever it passes over the dial again, until a release over the
// dial or either end of the range stops it.
class VolumeControl : public QObject {
    Q_OBJECT
public:
    // Wheel steps in degrees; the first held modifier in the order Shift,
    // Ctrl, Alt decides.
    static constexpr float kStepShift = 30.0f;
    static constexpr float kStepCtrl = 60.0f;
    static constexpr float kStepAlt = 5.0f;
    static constexpr float kStepPlain = 10.0f;
    static constexpr float kFullTurn = 270.0f;

    explicit VolumeControl(IMediaPlayer& mainPlayer, QObject* parent = nullptr);

    // Pointer offsets are from the dial's centre, in pixels.
    // A left press takes the pointer's angle and arms a drag when it lies
    // inside the range, else sets the angle to 0. Turns nothing.
    void press(Qt::MouseButton button, QPointF offset);
    // While a drag is armed: the dial follows the pointer.
    void move(QPointF offset);
    // Any button: ends the drag.
    void release();
    // A turn away from the user (positive delta) lowers the volume by the
    // modifiers' step; only the sign of `delta` counts. A turn without a
    // delta does nothing.
    void wheel(int delta, Qt::KeyboardModifiers modifiers);

    // Turns the dial to `level` (0..1, clamped) as a drag to that angle
    // would: sets the dial angle, the main player's volume and level().
    void turnTo(double level);
    // Shows the dial turned to `level` (0..1) without touching the volume or
    // the dial angle: the volume given to a file, or restored from the
    // settings.
    void showLevel(float level);

    // The volume given to every file started, 0..1.
    float level() const { return m_level; }
    // Sets level() (restored from the settings) without turning the dial or
    // touching the player.
    void setLevel(float level) { m_level = level; }
    // The dial's angle, 0..270 degrees.
    float dialAngle() const { return m_dialAngle; }
    void setDialAngle(float degrees) { m_dialAngle = degrees; }

    bool dragging() const { return m_dragging; }
    float mouseAngle() const { return m_mouseAngle; }

signals:
    // The dial is to be shown turned by `degrees` (0..270).
    void rotationChanged(float degrees);

private:
    // Clamps the dial angle to the range (ending a drag at either end), turns
    // the dial and sets the volume.
    void applyAngle();

    IMediaPlayer& m_player;
    float m_level = 0.5f;
    float m_dialAngle = 0.0f;
    float m_mouseAngle = 0.0f;
    bool m_dragging = false;
};

} // namespace velumo
