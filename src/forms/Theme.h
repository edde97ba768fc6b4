#pragma once

class QApplication;

namespace velumo {

// The dark look shared by all windows: Fusion style, a dark palette and a
// style sheet with the window background #343434. A left click on a
// slider's groove moves the thumb there.
void applyDarkTheme(QApplication& app);

} // namespace velumo
