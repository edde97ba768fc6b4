#pragma once

class QApplication;

namespace velumo {

// The dark look shared by all windows: Fusion style, a dark palette and a
// style sheet with the window background #343434.
void applyDarkTheme(QApplication& app);

} // namespace velumo
