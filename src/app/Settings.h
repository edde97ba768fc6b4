#pragma once

#include "app/IniFile.h"
#include "snapshots/SnapshotSize.h"

#include <QList>
#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>

namespace velumo {

// The values kept in the settings file, with their defaults.
struct StoredSettings {
    int top = 10;
    int left = 10;
    int height = 500;
    int width = 900;
    QString listItems; // read only, never written
    int snapWidth = kDefaultSnapWidth;
    int snapHeight = kDefaultSnapHeight;
    float volumeLevel = 0.5f;
    int stepSeconds = 0;
    // 続きから再生; kept in a section of its own (app/Resume.h), not by
    // readSettings() and writeSettings().
    bool resume = true;
};

// Reads every value from ini; a missing key, and a number that does not read
// (see readIntText and textToFloat under locale), gives the default. The
// reduced snapshot's width and height are brought into kMinSnapSide to
// kMaxSnapSide; a volume that is not finite or beyond the range of float
// counts as unreadable, and one outside 0..1 is brought to the nearer end.
// Other values are taken as read (see placeWindow for the window's).
StoredSettings readSettings(const IniFile& ini, const QLocale& locale);

// What placeWindow needs to know of the desktop and the window, in outer
// (frame-included) pixel coordinates.
struct WindowRoom {
    QList<QRect> screens; // each screen's usable area; none known: empty
    QSize minimum;        // the window's smallest outer size
    QSize fallback;       // the outer size used for a side below minimum
    int titleBarHeight;   // the strip at the top of the outer rectangle
};

// How much of the title bar must lie on one screen for a person to grab it:
// this width (or the window's whole width if narrower) and half the bar's
// height.
constexpr int kTitleGripWidth = 64;

// The main window's outer rectangle for the stored top-left corner and size
// (any int values). Each side below the minimum takes the fallback's; each
// side is then at most the width and height of the area the screens span
// together. A rectangle whose title bar can be grabbed on some screen keeps
// its place exactly; any other is moved the shortest way into the screen
// nearest to it (its top-left corner first when it is larger than that
// screen). Without known screens only the sizes are mended.
QRect placeWindow(QPoint storedTopLeft, QSize storedSize, const WindowRoom& room);

// Writes every value except listItems into ini, in the order form top, left,
// height, width; syuku haba, taka; onryo singl; sokudo step. The volume is
// written with floatToText under locale.
void writeSettings(IniFile& ini, const StoredSettings& settings, const QLocale& locale);

} // namespace velumo
