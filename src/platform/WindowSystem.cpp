/*
 * Talks to an X11 window manager through EWMH root-window messages and window properties: it
 * brings a window to the front and finds the frame margins the manager adds around a top-level
 * window. x11Display() is null off X11; then bringToFront does only what Qt does, and the margins
 * come back empty. The margins are read from _NET_FRAME_EXTENTS; if the property is not set, they
 * are requested and polled until a timeout.
 */
#include "WindowSystem.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velumo {

namespace {

Display* x11Display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// l0 and l1 fill the first two data longs; the rest stay zero from the value-initialised event.
void sendRootMessage(Display* display, Window window, const char* type, long l0, long l1) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), if set.
bool readFrameExtents(Display* display, Window window, QMargins* out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const int status = XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type,
                                          &format, &count, &after, &data);
    bool ok = false;
    // Format-32 property data arrives as C longs. The property runs left, right, top, bottom,
    // while QMargins takes left, top, right, bottom, hence v[0], v[2], v[1], v[3].
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
        const auto* v = reinterpret_cast<const long*>(data);
        *out = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                        static_cast<int>(v[3]));
        ok = true;
    }
    if (data)
        XFree(data);
    return ok;
}

// An EWMH window manager points _NET_SUPPORTING_WM_CHECK on the root at one window. Without it,
// nobody would answer the frame-extents request, so the caller skips the wait.
bool windowManagerRuns(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    const bool runs = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return runs;
}

} // namespace

void bringToFront(QWidget* widget) {
    QWidget* window = widget->window();
    window->raise();
    window->activateWindow();
    if (Display* display = x11Display())
        sendRootMessage(display, static_cast<Window>(window->winId()), "_NET_ACTIVE_WINDOW", 2,
                        CurrentTime);
}

QMargins expectedFrameMargins(QWidget* widget, int timeoutMs) {
    Display* display = x11Display();
    if (!display || !windowManagerRuns(display))
        return {};
    const auto window = static_cast<Window>(widget->window()->winId());
    QMargins margins;
    if (readFrameExtents(display, window, &margins))
        return margins;
    // XSync in the loop sends the request and takes in the resulting property change. The property
    // is then polled every 2 ms until timeoutMs has passed.
    sendRootMessage(display, window, "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
    QElapsedTimer waited;
    waited.start();
    // This blocks the calling thread for up to timeoutMs; 100 ms allows at most about 50 polls.
    while (waited.elapsed() < timeoutMs) {
        XSync(display, False);
        if (readFrameExtents(display, window, &margins))
            return margins;
        QThread::msleep(2);
    }
    // Empty margins mean unknown.
    return {};
}

} // namespace velumo
