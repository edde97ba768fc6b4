/*
 * Reads whether Escape is physically held by querying the X server's keymap, on Qt's connection
 * when there is one, otherwise on one it opens and closes itself.
 */
#include "platform/desktop/X11KeyState.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velumo {

X11KeyState::X11KeyState() {
    Display* display = nullptr;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        display = x11->display();
    if (!display) {
        display = XOpenDisplay(nullptr);
        m_ownsDisplay = display != nullptr;
    }
    if (!display) {
        qWarning("no X display: the Escape key cannot be read");
        return;
    }
    m_display = display;
    // 0 when no key produces Escape, which makes escapeDown() always false.
    m_escapeCode = static_cast<unsigned char>(XKeysymToKeycode(display, XK_Escape));
}

X11KeyState::~X11KeyState() {
    if (m_ownsDisplay && m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

bool X11KeyState::escapeDown() const {
    if (!m_display || m_escapeCode == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(static_cast<Display*>(m_display), keys);
    // The keymap holds one bit per keycode in 32 bytes; keycode 9, say, is bit 1 of byte 1.
    return (keys[m_escapeCode / 8] & (1 << (m_escapeCode % 8))) != 0;
}

} // namespace velumo
