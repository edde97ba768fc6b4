#pragma once

#include "IniFile.h"

#include <QLocale>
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
    int snapWidth = 500;
    int snapHeight = 320;
    float volumeLevel = 0.5f;
    int stepSeconds = 0;
};

// The range of the reduced snapshot's width and height.
constexpr int kMinSnapSide = 50;
constexpr int kMaxSnapSide = 1000;

// Reads every value from ini; a missing key, and a number that does not read
// (see readIntText and textToFloat under locale), gives the default. The
// reduced snapshot's width and height are brought into kMinSnapSide to
// kMaxSnapSide; a volume that is not finite or beyond the range of float
// counts as unreadable. Other values are taken as read.
StoredSettings readSettings(const IniFile& ini, const QLocale& locale);

// Writes every value except listItems into ini, in the order form top, left,
// height, width; syuku haba, taka; onryo singl; sokudo step. The volume is
// written with floatToText under locale.
// A stored window size fitted to `room`, the size the screens can hold
// together: each side at least 1 and at most room's. An empty room leaves
// the size as it is.
QSize fitWindowSize(QSize stored, QSize room);

void writeSettings(IniFile& ini, const StoredSettings& settings, const QLocale& locale);

} // namespace velumo
