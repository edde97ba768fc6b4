/*
 * Raises and activates a widget's top-level window through Qt and, on X11, also sends a
 * _NET_ACTIVE_WINDOW client message to the root window for the window manager.
 */
#include "WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace velumo {

void bringToFront(QWidget* widget) {
    QWidget* window = widget->window();
    window->raise();
    window->activateWindow();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection, Qt's raise and activate are all that happen.
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = static_cast<Window>(window->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: pager
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    // Sent to the root window with both substructure masks, which is how EWMH requests reach the
    // window manager.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace velumo
