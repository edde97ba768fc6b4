/*
 * Puts the program's windows into a busy state that nests. The outermost enter() stops the timers
 * that are running, installs an application-wide event filter and shows the wait cursor, and the
 * matching leave() undoes all three. While the state is held, eventFilter() swallows user input,
 * keeping each receiver's last pointer crossing and move, and holds back window closes. leave()
 * restarts the stopped timers, posts the kept pointer events and queues the held closes.
 */
#include "forms/BusyState.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <iterator>
#include <utility>

namespace velumo {

namespace {

// Lists every event type that is swallowed while the state is held. Hover, enter and leave are
// included, so widgets see no pointer change until the replay.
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

// When the object is destroyed while still held, it removes the filter and the single override
// cursor pushed by the outermost enter(); the stopped timers are not restarted.
BusyState::~BusyState() {
    if (m_depth > 0) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

void BusyState::enter() {
    // Only the outermost enter() does the work; inner calls just raise the count.
    if (m_depth++ > 0)
        return;
    // Only timers that were running are remembered, so leave() never starts a timer that was idle
    // before.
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
    // A leave() at depth 0 does nothing, and only the call that brings the depth back to 0 undoes
    // the state.
    if (m_depth == 0 || --m_depth > 0)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    // The QPointer entries let this skip timers that were deleted while the state was held.
    for (const QPointer<QTimer>& timer : std::as_const(m_stopped)) {
        if (timer)
            timer->start();
    }
    m_stopped.clear();
    replayPointerEvents();
    // The list is taken before the closes are queued. Each close then arrives after leave() has
    // returned, and if the state has been entered again by then, the filter holds it back once
    // more.
    const QList<QPointer<QWidget>> closes = std::exchange(m_closesHeld, {});
    for (const QPointer<QWidget>& window : closes) {
        if (window)
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
}

void BusyState::keepPointerEvent(QObject* receiver, const QEvent* event) {
    // Each receiver has one entry, found by a linear search; the first drop for a receiver adds
    // its entry at the end.
    auto kept =
        std::find_if(m_dropped.begin(), m_dropped.end(),
                     [receiver](const DroppedPointer& d) { return d.receiver == receiver; });
    if (kept == m_dropped.end()) {
        m_dropped.push_back({receiver, nullptr, nullptr});
        kept = std::prev(m_dropped.end());
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<const QMouseEvent*>(event);
        // A move is rebuilt without buttons, keeping its positions, modifiers and device, so
        // replaying it cannot act as a click or a drag.
        kept->move = std::make_unique<QMouseEvent>(
            QEvent::MouseMove, move->position(), move->scenePosition(), move->globalPosition(),
            Qt::NoButton, Qt::NoButton, move->modifiers(), move->pointingDevice());
    } else {
        // A crossing replaces the earlier one and discards the earlier move, so only a move made
        // after the last crossing is kept. For example, Enter, move A, Leave and move B leave
        // Leave and B.
        kept->crossing.reset(event->clone());
        kept->move.reset();
    }
}

void BusyState::replayPointerEvents() {
    // Posted, so that they arrive after the command that held the state has
    // returned; one that comes while the state is held again is kept again.
    std::vector<DroppedPointer> dropped = std::exchange(m_dropped, {});
    for (DroppedPointer& d : dropped) {
        // A receiver deleted in the meantime is skipped, and its stored events are freed along
        // with the vector.
        if (!d.receiver)
            continue;
        // postEvent takes ownership, hence release(). The crossing is posted before the move, in
        // the order in which they happened.
        if (d.crossing)
            QCoreApplication::postEvent(d.receiver, d.crossing.release());
        if (d.move)
            QCoreApplication::postEvent(d.receiver, d.move.release());
    }
}

bool BusyState::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Pointer events are recorded first and are then swallowed like all other input below.
    if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseMove)
        keepPointerEvent(watched, event);
    if (isUserInput(type))
        return true;
    // Only closes of top-level windows are held back; a close sent to a child widget passes
    // through.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        // Ignoring the close and filtering it keeps the window open. closeHeld is emitted only the
        // first time for each window within one holding.
        event->ignore();
        if (!m_closesHeld.contains(widget)) {
            m_closesHeld.append(widget);
            emit closeHeld(widget);
        }
        return true;
    }
    return false;
}

} // namespace velumo
