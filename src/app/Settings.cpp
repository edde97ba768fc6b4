#include "Settings.h"

#include "SettingsText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velumo {

namespace {

enum class Kind { Int, Float, Text };

struct Field {
    const char* section;
    const char* key;
    Kind kind;
    int StoredSettings::*intField; // for Kind::Int
    bool written;
};

// The settings file's keys in the order they are written. Defaults are the
// member initializers of StoredSettings.
constexpr Field kFields[] = {
    {"form", "top", Kind::Int, &StoredSettings::top, true},
    {"form", "left", Kind::Int, &StoredSettings::left, true},
    {"form", "height", Kind::Int, &StoredSettings::height, true},
    {"form", "width", Kind::Int, &StoredSettings::width, true},
    {"list", "items", Kind::Text, nullptr, false},
    {"syuku", "haba", Kind::Int, &StoredSettings::snapWidth, true},
    {"syuku", "taka", Kind::Int, &StoredSettings::snapHeight, true},
    {"onryo", "singl", Kind::Float, nullptr, true},
    {"sokudo", "step", Kind::Int, &StoredSettings::stepSeconds, true},
};

float readVolume(const QString& text, const QLocale& locale, float def) {
    const std::optional<double> value = textToFloat(text, locale);
    if (!value)
        return def;
    if (!std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        return def;
    return static_cast<float>(*value);
}

} // namespace

StoredSettings readSettings(const IniFile& ini, const QLocale& locale) {
    const StoredSettings defaults;
    StoredSettings out;
    for (const Field& f : kFields) {
        const QString section = QString::fromLatin1(f.section);
        const QString key = QString::fromLatin1(f.key);
        const QString text = ini.readString(section, key, QString());
        switch (f.kind) {
        case Kind::Int:
            out.*f.intField = readIntText(text, defaults.*f.intField);
            break;
        case Kind::Float:
            out.volumeLevel = readVolume(text, locale, defaults.volumeLevel);
            break;
        case Kind::Text:
            out.listItems = text;
            break;
        }
    }
    out.snapWidth = std::clamp(out.snapWidth, kMinSnapSide, kMaxSnapSide);
    out.snapHeight = std::clamp(out.snapHeight, kMinSnapSide, kMaxSnapSide);
    return out;
}

QSize fitWindowSize(QSize stored, QSize room) {
    if (room.isEmpty())
        return stored;
    return QSize(std::clamp(stored.width(), 1, room.width()),
                 std::clamp(stored.height(), 1, room.height()));
}

void writeSettings(IniFile& ini, const StoredSettings& settings, const QLocale& locale) {
    for (const Field& f : kFields) {
        if (!f.written)
            continue;
        const QString text = f.kind == Kind::Float ? floatToText(settings.volumeLevel, locale)
                                                   : intToText(settings.*f.intField);
        ini.writeString(QString::fromLatin1(f.section), QString::fromLatin1(f.key), text);
    }
}

} // namespace velumo
