#pragma once

#include "platform/api/IWindowSystem.h"

#include <QMargins>

class QWidget;

namespace velumo {

// Brings the top-level window of `widget` to the front and gives it the
// focus on behalf of another start of the program. On X11 the request is
// made as a pager would (_NET_ACTIVE_WINDOW with source 2), which window
// managers honour even when the player has not been touched for a while;
// elsewhere Qt's own raise and activate are used.
void bringToFront(QWidget* widget);

// The frame (left, top, right, bottom) that the window manager will put
// around the top-level `window`, asked before it is first shown, so that its
// outer bounds can be set exactly. On X11 this is _NET_REQUEST_FRAME_EXTENTS,
// answered by a window manager that supports it within `timeoutMs`; the
// native window is created if needed. Null margins when there is no answer
// (no window manager, or another platform).
QMargins expectedFrameMargins(QWidget* window, int timeoutMs = 500);

// The window system of an X11 session (XWayland included) through the two
// functions above.
class X11WindowSystem final : public IWindowSystem {
public:
    void bringToFront(QWidget* widget) override { velumo::bringToFront(widget); }
    QMargins expectedFrameMargins(QWidget* window, int timeoutMs) override {
        return velumo::expectedFrameMargins(window, timeoutMs);
    }
};

} // namespace velumo
