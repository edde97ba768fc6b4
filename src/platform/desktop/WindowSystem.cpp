/*
 * Talks to the X11 window manager through Xlib on Qt's own connection. Client messages sent to the
 * root window ask it to activate a window or to compute its frame, and window properties are read
 * back as 32-bit items. Off X11 the display is null, so bringToFront uses Qt alone and
 * expectedFrameMargins returns null margins.
 */
#include "platform/desktop/WindowSystem.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velumo {

namespace {

Display* x11Display() {
    // Null under any platform other than xcb, which turns every X11 step below into a no-op.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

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
    // Sent to the root window with both substructure masks, as window managers expect for requests
    // about a client window; `window` names that client.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Up to `count` 32-bit items of `window`'s property `name` of `type`;
// empty when the property is missing or of another type.
std::vector<long> readProperty(Display* display, Window window, const char* name, Atom type,
                               long count) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False,
                           type, &actualType, &format, &items, &after, &data);
    std::vector<long> values;
    // Xlib hands 32-bit items back as an array of long, so the copy takes `items` longs.
    if (status == Success && actualType == type && format == 32 && data) {
        const auto* v = reinterpret_cast<const long*>(data);
        values.assign(v, v + items);
    }
    if (data)
        XFree(data);
    return values;
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), if set.
bool readFrameExtents(Display* display, Window window, QMargins* out) {
    // The property order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom: {4, 4, 30, 4} becomes QMargins(4, 30, 4, 4).
    const std::vector<long> v = readProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (v.size() != 4)
        return false;
    *out = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
    return true;
}

// A running EWMH window manager sets one window in the root's _NET_SUPPORTING_WM_CHECK; without it
// no frame answer would come, so the wait is skipped.
bool windowManagerRuns(Display* display) {
    return readProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
                        1)
               .size() == 1;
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
    // When the property is already set, no request is made.
    if (readFrameExtents(display, window, &margins))
        return margins;
    sendRootMessage(display, window, "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        // A round trip to the server, so that a property change made by the window manager is
        // visible to the next read.
        XSync(display, False);
        if (readFrameExtents(display, window, &margins))
            return margins;
        // Polls every 2 ms, so the default 500 ms allows about 250 reads; the calling thread is
        // blocked throughout.
        QThread::msleep(2);
    }
    return {};
}

} // namespace velumo
