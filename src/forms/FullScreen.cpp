/*
 * Switches a window in and out of full screen and, while it is full, manages its pointer and a
 * control strip. Entering saves the window's geometry, frame, state, splitter sizes and the
 * visibility of the widgets to hide; leaving restores them, with the splitter sizes restored only
 * once the splitter has its old size again. Mouse moves on the native window show the pointer and,
 * near the video's bottom edge, the strip. Two single-shot timers hide each of them after the
 * delay.
 */
#include "forms/FullScreen.h"

#include <QEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QWidget>
#include <QWindow>

namespace velumo {

FullScreen::FullScreen(const Targets& targets, QObject* parent, int hideDelayMs)
    : QObject(parent), m_t(targets) {
    // Both timers share the delay and fire once per start, so each new move restarts its
    // countdown.
    for (QTimer* timer : {&m_pointerTimer, &m_stripTimer}) {
        timer->setSingleShot(true);
        timer->setInterval(hideDelayMs);
    }
    connect(&m_pointerTimer, &QTimer::timeout, this, [this] {
        // A pointer resting on the strip stays, as over any control.
        if (!(stripShown() && m_t.strip->underMouse()))
            hidePointer();
    });
    connect(&m_stripTimer, &QTimer::timeout, m_t.strip, &QWidget::hide);
    // The strip starts hidden and is shown only by a move near the video's bottom edge.
    m_t.strip->hide();
    m_t.splitter->installEventFilter(this);
    m_t.video->installEventFilter(this);
}

void FullScreen::setActive(bool active) {
    // Asking for the current state again does nothing and emits nothing.
    if (active == m_active)
        return;
    if (active)
        enter();
    else
        leave();
    emit activeChanged(m_active);
}

void FullScreen::enter() {
    m_active = true;
    m_normal = m_t.window->geometry();
    // The native handle can be missing before the window is first shown, and the frame is then
    // empty.
    m_frame = m_t.window->windowHandle() ? m_t.window->windowHandle()->frameMargins() : QMargins();
    m_states = m_t.window->windowState();
    m_sizes = m_t.splitter->sizes();
    m_splitterSize = m_t.splitter->size();
    m_restoreSizes = false;
    m_wasVisible.clear();
    for (QWidget* w : std::as_const(m_t.hidden)) {
        // Visibility is remembered in list order, so leave() can give each widget back its own
        // visibility.
        m_wasVisible.append(!w->isHidden());
        w->hide();
    }
    // Only the active flag of the old state is kept alongside full screen; maximised or minimised
    // stays off until leave().
    m_t.window->setWindowState((m_states & Qt::WindowActive) | Qt::WindowFullScreen);
    m_t.window->show();
    // Called after show(), when the native window exists.
    watchWindowHandle();
    placeStrip();
}

void FullScreen::leave() {
    m_active = false;
    m_pointerTimer.stop();
    m_stripTimer.stop();
    m_t.strip->hide();
    showPointer();
    for (qsizetype i = 0; i < m_t.hidden.size(); ++i)
        m_t.hidden.at(i)->setVisible(m_wasVisible.value(i, true));
    m_t.window->setWindowState(m_states & ~Qt::WindowFullScreen);
    // A window that was maximised or minimised gets its state back instead of the saved geometry.
    if (!(m_states & (Qt::WindowMaximized | Qt::WindowMinimized)))
        m_t.window->setGeometry(m_normal);
    // The splitter shares out a change of its width by its stretch factors
    // and lays out the panels shown again later: its sizes are given back
    // once it has its old size again and has laid them out.
    m_restoreSizes = true;
    QMetaObject::invokeMethod(this, &FullScreen::restoreSizes, Qt::QueuedConnection);
}

void FullScreen::restoreSizes() {
    // This is tried again after each splitter resize until the size matches; entering full screen
    // again in the meantime cancels it.
    if (m_active || !m_restoreSizes || m_t.splitter->size() != m_splitterSize)
        return;
    m_restoreSizes = false;
    m_t.splitter->setSizes(m_sizes);
}

QRect FullScreen::normalGeometry() const {
    // While the window is full, its own geometry is the screen's, so the saved geometry is
    // returned instead.
    return m_active ? m_normal : m_t.window->geometry();
}

QMargins FullScreen::normalFrame() const {
    if (m_active)
        return m_frame;
    const QWindow* handle = m_t.window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool FullScreen::stripShown() const {
    return !m_t.strip->isHidden();
}

void FullScreen::pointerMoved(QPoint windowPos) {
    if (!m_active)
        return;
    showPointer();
    m_pointerTimer.start();
    const QPoint at = m_t.video->mapFrom(m_t.window, windowPos);
    // The strip zone is the bottom band of the video, as tall as the strip. For example, a video
    // height of 720 and a strip height of 40 put the edge at y 680.
    const int edge = m_t.video->height() - m_t.strip->sizeHint().height();
    const bool overStrip = m_t.video->rect().contains(at) && at.y() >= edge;
    if (overStrip) {
        m_stripTimer.stop();
        if (!stripShown()) {
            placeStrip();
            m_t.strip->show();
            m_t.strip->raise();
        }
    } else if (stripShown() && !m_stripTimer.isActive()) {
        m_stripTimer.start();
    }
}

void FullScreen::placeStrip() {
    const int height = m_t.strip->sizeHint().height();
    QRect place(0, m_t.video->height() - height, m_t.video->width(), height);
    // A strip that is its own top-level window is placed in screen coordinates.
    if (m_t.strip->isWindow())
        place.moveTopLeft(m_t.video->mapToGlobal(place.topLeft()));
    m_t.strip->setGeometry(place);
}

void FullScreen::showPointer() {
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    m_t.window->unsetCursor();
}

void FullScreen::hidePointer() {
    // The pointer is hidden only while in full screen, so a timer that fires after leave() leaves
    // it shown.
    if (m_pointerHidden || !m_active)
        return;
    m_pointerHidden = true;
    m_t.window->setCursor(Qt::BlankCursor);
}

void FullScreen::watchWindowHandle() {
    QWindow* handle = m_t.window->windowHandle();
    if (!handle || handle == m_handle)
        return;
    // The window can get a new native handle, and the filter moves over to it.
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    // Every move over the window reaches its native window, whichever
    // widget lies under the pointer and whether it tracks the mouse or not.
    handle->installEventFilter(this);
}

bool FullScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_handle) {
        if (type == QEvent::MouseMove)
            pointerMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (watched == m_t.video) {
        if (type == QEvent::Resize && m_active)
            placeStrip();
    } else if (watched == m_t.splitter) {
        if (type == QEvent::Resize && m_restoreSizes)
            QMetaObject::invokeMethod(this, &FullScreen::restoreSizes, Qt::QueuedConnection);
    }
    // The filter only observes, so every event still reaches its receiver.
    return false;
}

} // namespace velumo
