#pragma once

#include <QObject>
#include <QPointF>

class QWidget;

namespace velumo {

// Reports the pointer entering and leaving a widget and moving over it,
// button held or not. An event filter that consumes nothing; it lives as a
// child of the watched widget.
class PointerWatch : public QObject {
    Q_OBJECT
public:
    // Enter and leave are watched on `widget`, moves on `moveSource` (a
    // scroll area's viewport, for instance; `widget` itself when null), whose
    // mouse tracking is switched on.
    explicit PointerWatch(QWidget* widget, QWidget* moveSource = nullptr);

signals:
    void entered();
    // `position` is relative to the move source.
    void moved(QPointF position);
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    QWidget* m_moveSource;
};

} // namespace velumo
