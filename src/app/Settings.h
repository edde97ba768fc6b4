#pragma once

#include "IniFile.h"

#include <QLocale>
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

// Reads every value from ini; a missing key, and a number that does not read
// (see readIntText and textToFloat under locale), gives the default. Values
// are taken without range checks, except that a volume beyond the range of
// float counts as unreadable.
StoredSettings readSettings(const IniFile& ini, const QLocale& locale);

// Writes every value except listItems into ini, in the order form top, left,
// height, width; syuku haba, taka; onryo singl; sokudo step. The volume is
// written with floatToText under locale.
void writeSettings(IniFile& ini, const StoredSettings& settings, const QLocale& locale);

} // namespace velumo
