#pragma once

class QWidget;

namespace velumo {

// Brings the top-level window of `widget` to the front and gives it the
// focus on behalf of another start of the program. On X11 the request is
// made as a pager would (_NET_ACTIVE_WINDOW with source 2), which window
// managers honour even when the player has not been touched for a while;
// elsewhere Qt's own raise and activate are used.
void bringToFront(QWidget* widget);

} // namespace velumo
