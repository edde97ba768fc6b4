#include "forms/SeekInput.h"

#include "playback/SeekControl.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace velumo {

namespace {

// The turn of a wheel event; a vertical wheel turned with Alt held arrives
// as a horizontal one on some platforms.
int wheelDelta(const QWheelEvent* e) {
    const QPoint a = e->angleDelta();
    return a.y() != 0 ? a.y() : a.x();
}

} // namespace

SeekInput::SeekInput(const Targets& targets, SeekControl& seek, std::function<void()> togglePlay,
                     QObject* parent)
    : QObject(parent), m_t(targets), m_seek(seek), m_togglePlay(std::move(togglePlay)) {
    // The window's keys are watched on its native window, which exists once
    // the window has been created; until then its creation is awaited.
    m_t.window->installEventFilter(this);
    watchWindowHandle();
    m_t.mediaPanel->installEventFilter(this);
    m_t.seekPanel->installEventFilter(this);
    m_t.slider->installEventFilter(this);
    m_t.bar->installEventFilter(this);
}

void SeekInput::watchWindowHandle() {
    QWindow* handle = m_t.window->windowHandle();
    if (!handle || handle == m_windowHandle)
        return;
    if (m_windowHandle)
        m_windowHandle->removeEventFilter(this);
    m_windowHandle = handle;
    handle->installEventFilter(this);
}

void SeekInput::windowKey(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->text() == QLatin1String(" "))
        m_togglePlay();
    else if (key->key() == Qt::Key_Escape && !(m_escape && m_escape()))
        m_t.window->showMinimized();
    m_seek.windowKey(key->key(), key->modifiers());
}

bool SeekInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_t.window) {
        if (type == QEvent::Show || type == QEvent::WinIdChange || type == QEvent::PlatformSurface)
            watchWindowHandle();
        return false;
    }
    if (watched == m_windowHandle) {
        if (type == QEvent::KeyPress)
            windowKey(event);
        return false;
    }
    if (watched == m_t.slider) {
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            return m_seek.sliderKey(key->key(), key->modifiers());
        }
        if (type == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            m_seek.wheel(wheel->modifiers(), wheelDelta(wheel));
            return true;
        }
        return false;
    }
    if (type == QEvent::Wheel && (watched == m_t.mediaPanel || watched == m_t.seekPanel)) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        m_seek.wheel(wheel->modifiers(), wheelDelta(wheel));
        return false;
    }
    // The second of two quick presses arrives as a double click: it is a
    // press all the same.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        watched == m_t.bar) {
        const auto* press = static_cast<QMouseEvent*>(event);
        m_seek.barPressed(press->position().x(), m_t.bar->width());
    }
    return false;
}

} // namespace velumo
