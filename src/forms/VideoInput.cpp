/*
 * Turns keys and mouse clicks into the player's signals by filtering events on three objects: the
 * main window widget, its native QWindow and the video widget. Keys are read from the native
 * window, whose handle may not exist at construction and may be replaced later. For that reason,
 * show, window-id and surface events on the widget make it look for the handle again. The only
 * events consumed are the menu keys and the handled clicks on the video.
 */
#include "forms/VideoInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace velumo {

VideoInput::VideoInput(QWidget* window, QWidget* video, QObject* parent)
    : QObject(parent), m_window(window), m_video(video) {
    m_window->installEventFilter(this);
    m_video->installEventFilter(this);
    // The handle is often null before the first show; the events filtered below retry.
    watchWindowHandle();
}

void VideoInput::watchWindowHandle() {
    QWindow* handle = m_window->windowHandle();
    // Leaves early when there is no handle yet or it is already watched, so the filter is never
    // installed twice.
    if (!handle || handle == m_handle)
        return;
    // The QPointer is null if the old native window was already destroyed.
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    handle->installEventFilter(this);
}

bool VideoInput::windowKey(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Shift, Control and Alt count; e.g. Shift+F10 with the keypad modifier set still opens
    // the menu.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        const QRect area = m_video->rect();
        emit menuRequested(m_video->mapToGlobal(area.center()));
        return true;
    }
    // Auto-repeat is ignored so holding F toggles full screen once.
    if (key->key() == Qt::Key_F && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
        !key->isAutoRepeat())
        emit fullScreenToggled();
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)))
        filmKey(key);
    // Everything but the menu keys passes on to the focused control.
    return false;
}

void VideoInput::filmKey(const QKeyEvent* key) {
    // Typing in a text box keeps its keys.
    if (const auto* edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        edit && !edit->isReadOnly())
        return;
    const QString text = key->text();
    if (text == QLatin1String("]"))
        emit fasterRequested();
    else if (text == QLatin1String("["))
        emit slowerRequested();
    else if (key->key() == Qt::Key_Backspace)
        emit normalSpeedRequested();
    else if (text == QLatin1String("."))
        emit nextFrameRequested();
    else if (text == QLatin1String(","))
        emit previousFrameRequested();
}

bool VideoInput::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::Show || type == QEvent::WinIdChange || type == QEvent::PlatformSurface)
            watchWindowHandle();
        return false;
    }
    if (watched == m_handle)
        return type == QEvent::KeyPress && windowKey(event);
    if (watched == m_video &&
        (type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonPress)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons and single left presses fall through and are not consumed.
        if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            emit fullScreenToggled();
            return true;
        }
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            emit menuRequested(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return false;
}

} // namespace velumo
