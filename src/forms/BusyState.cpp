#include "BusyState.h"

#include <QApplication>
#include <QEvent>

namespace velumo {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

BusyState::BusyState(QList<QTimer*> timers, QObject* parent)
    : QObject(parent), m_timers(std::move(timers)) {}

BusyState::~BusyState() {
    if (m_depth > 0) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

void BusyState::enter() {
    if (m_depth++ > 0)
        return;
    m_stopped.clear();
    for (QTimer* timer : m_timers) {
        if (timer->isActive()) {
            m_stopped.append(timer);
            timer->stop();
        }
    }
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void BusyState::leave() {
    if (m_depth == 0 || --m_depth > 0)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    for (const QPointer<QTimer>& timer : std::as_const(m_stopped)) {
        if (timer)
            timer->start();
    }
    m_stopped.clear();
    const QList<QPointer<QWidget>> closes = std::exchange(m_closesHeld, {});
    for (const QPointer<QWidget>& window : closes) {
        if (window)
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
}

bool BusyState::eventFilter(QObject* watched, QEvent* event) {
    if (isUserInput(event->type()))
        return true;
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (!event->spontaneous() && !m_closesHeld.contains(widget))
            m_closesHeld.append(widget);
        event->ignore();
        return true;
    }
    return false;
}

} // namespace velumo
