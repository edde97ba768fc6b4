#pragma once

#include <QMargins>

class QWidget;

namespace velumo {

// The window manager's part in placing and raising the program's top-level
// windows. GUI thread only.
class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // Brings the top-level window of `widget` to the front and gives it the
    // focus on behalf of another start of the program or the desktop, even
    // when the player has not been touched for a while.
    virtual void bringToFront(QWidget* widget) = 0;

    // The frame (left, top, right, bottom) the window manager will put
    // around the top-level `window`, asked before it is first shown, so that
    // its outer bounds can be set exactly; waits for the answer up to
    // `timeoutMs`. Null margins when there is no answer.
    virtual QMargins expectedFrameMargins(QWidget* window, int timeoutMs = 500) = 0;
};

} // namespace velumo
