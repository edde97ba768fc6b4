#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QListView>
#include <QPushButton>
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The volume dial: a pie turned by `rotation` degrees (0..270 clockwise
// from its lower left end).
class VolumeDial : public QWidget {
    Q_OBJECT
public:
    explicit VolumeDial(QWidget* parent = nullptr);
    float rotation() const { return m_rotation; }
    // A rotation that is not a finite number is ignored.
    void setRotation(float degrees);
    QSize sizeHint() const override { return {50, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_rotation = 0.0f;
};

// A small filled circle (the dial's end marks).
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
