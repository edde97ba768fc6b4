#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace velumo {

// A button whose command runs at the mouse press, for whichever mouse button
// was pressed (left, right, middle), with the modifiers held at the press.
// Keyboard activation counts as a left press.
class PressButton : public QPushButton {
    Q_OBJECT
public:
    explicit PressButton(const QString& text, QWidget* parent = nullptr);

signals:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Binds mouse buttons of `button` to actions run at the press; a press of
// any other button does nothing.
using PressActions = std::vector<std::pair<Qt::MouseButton, std::function<void()>>>;
void bindPresses(PressButton* button, PressActions actions);

// The playlist view. A mouse press reports the pressed button, the row
// under the pointer (-1 for none) and the modifiers; selection on a press
// is left to whoever handles the report. Keyboard navigation works as usual.
class PlaylistView : public QListView {
    Q_OBJECT
public:
    explicit PlaylistView(QWidget* parent = nullptr);

signals:
    void mousePressed(Qt::MouseButton button, int row, Qt::KeyboardModifiers modifiers);
    // The paste key (Ctrl+V) was pressed in the list.
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The volume dial: a pie with a narrow notch, turned clockwise by
// `rotation` degrees (0..270). At 0 the notch's trailing edge points at the
// lower left end mark (screen angle 135), at 270 at the lower right one
// (screen angle 45). While the pointer is over it the fill is a radial
// gradient.
//
// It does not capture the pointer: moves and releases are reported only
// while the pointer lies over the dial, mouse button held or not. Pointer
// offsets are from the dial's centre, in pixels.
class VolumeDial : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFF555555;
    static constexpr QRgb kHoverCentre = 0xFFB8860B;

    explicit VolumeDial(QWidget* parent = nullptr);
    float rotation() const { return m_rotation; }
    // A rotation that is not a finite number is ignored.
    void setRotation(float degrees);
    bool hovered() const { return m_hovered; }
    QSize sizeHint() const override { return {50, 50}; }

signals:
    void pressed(Qt::MouseButton button, QPointF offset);
    void moved(QPointF offset);
    void released(Qt::MouseButton button);
    // `delta` > 0: turned away from the user.
    void wheelTurned(int delta, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF offsetOf(QPointF position) const;
    bool isOver(QPointF position) const;

    float m_rotation = 0.0f;
    bool m_hovered = false;
};

// The seek slider. A press on the thumb takes hold of it where it was
// pressed, without moving it, and a drag then moves it with the pointer;
// a press elsewhere is left to the slider's style (a left press on the
// groove makes the thumb jump there). While the thumb is held,
// isSliderDown() is true and sliderPressed()/sliderReleased() bracket the
// hold; with tracking off the release reports the one change.
class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Slider value under the thumb's left edge at horizontal pixel `x`.
    int valueAtThumbLeft(int x) const;

    // Pixels from the thumb's left edge to where it was pressed; set only
    // while a press on the thumb holds it.
    std::optional<int> m_grip;
};

// A small filled circle (the dial's end marks). Pointer events pass
// through it to what lies below.
class CircleMark : public QWidget {
    Q_OBJECT
public:
    CircleMark(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace velumo
