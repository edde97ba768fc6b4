/*
 * Turns enter and leave events of one widget, and mouse moves over a possibly different widget,
 * into signals, without consuming any event.
 */
#include "forms/PointerWatch.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velumo {

PointerWatch::PointerWatch(QWidget* widget, QWidget* moveSource)
    : QObject(widget), m_widget(widget), m_moveSource(moveSource ? moveSource : widget) {
    widget->installEventFilter(this);
    // A second filter is installed only when the move source is a different widget.
    if (m_moveSource != m_widget)
        m_moveSource->installEventFilter(this);
    m_moveSource->setMouseTracking(true);
}

bool PointerWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget && event->type() == QEvent::Enter)
        emit entered();
    else if (watched == m_widget && event->type() == QEvent::Leave)
        emit left();
    else if (watched == m_moveSource && event->type() == QEvent::MouseMove)
        emit moved(static_cast<QMouseEvent*>(event)->position());
    // Returning false passes every event on to its target.
    return false;
}

} // namespace velumo
