/*
 * Maps the settings file's keys to StoredSettings and chooses where the main window goes. One
 * table, kFields, drives both readSettings and writeSettings, so each key's section, name and
 * order are set in one place; int keys reach their member through a pointer-to-member, while the
 * float and text keys are handled by kind. placeWindow repairs the stored size, keeps the stored
 * corner when the title bar can be grabbed on some screen, and otherwise moves the rectangle into
 * the nearest screen with the helpers above it.
 */
#include "app/Settings.h"

#include "app/SettingsText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velumo {

namespace {

enum class Kind { Int, Float, Text };

// intField is null for the Float and Text keys, so code must switch on kind before dereferencing
// it; written is false only for the list items, which are read but not written back.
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

// Unreadable, non-finite or beyond-float texts give def; anything else is clamped, so "1.5" gives
// 1 and "-0.2" gives 0. The range check comes before the cast because converting an out-of-range
// double to float is undefined.
float readVolume(const QString& text, const QLocale& locale, float def) {
    const std::optional<double> value = textToFloat(text, locale);
    if (!value)
        return def;
    if (!std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        return def;
    return std::clamp(static_cast<float>(*value), 0.0f, 1.0f);
}

constexpr int kFarOut = 1 << 24;

// The title strip is the top titleBarHeight rows (at least one); it counts when its overlap with a
// single screen is wide and tall enough. A 30-pixel bar on a 1000-wide window needs a 64 by 15
// piece on one screen.
bool titleGrabbable(const QRect& window, const QList<QRect>& screens, int titleBarHeight) {
    const QRect title(window.topLeft(), QSize(window.width(), std::max(titleBarHeight, 1)));
    const int needWidth = std::min(kTitleGripWidth, window.width());
    const int needHeight = std::max(1, title.height() / 2);
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect on = title & screen;
        return on.width() >= needWidth && on.height() >= needHeight;
    });
}

// Distance between two rectangles (0 when they meet), squared.
qint64 gapSquared(const QRect& a, const QRect& b) {
    // Computed in qint64 so that differences of far-apart coordinates and their squares do not
    // overflow int.
    const qint64 dx =
        std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy =
        std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

// Moves a span the least way into an area: one as long as the area or longer starts at the area's
// start, otherwise start is clamped so the span ends inside. Start 900, length 300, area 0 to 1000
// gives 700.
int fitInto(int start, int length, int areaStart, int areaLength) {
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

// defaults supplies every missing or unreadable value as the fallback of readIntText and
// readVolume; only the snapshot sides are range-checked afterwards.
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

// A side below the minimum takes the fallback's, not the minimum's. span is the bounding box of
// all screens, so a size may still exceed any one screen; fitInto then puts it at that screen's
// start.
QRect placeWindow(QPoint storedTopLeft, QSize storedSize, const WindowRoom& room) {
    int width =
        storedSize.width() < room.minimum.width() ? room.fallback.width() : storedSize.width();
    int height =
        storedSize.height() < room.minimum.height() ? room.fallback.height() : storedSize.height();
    QRect span;
    for (const QRect& screen : room.screens)
        span |= screen;
    if (!span.isEmpty()) {
        width = std::clamp(width, 1, span.width());
        height = std::clamp(height, 1, span.height());
    }
    if (room.screens.isEmpty())
        return QRect(storedTopLeft, QSize(width, height));
    // A corner this far out is off every screen either way; the limit keeps
    // the rectangle's far edges within int.
    const QPoint corner(std::clamp(storedTopLeft.x(), -kFarOut, kFarOut),
                        std::clamp(storedTopLeft.y(), -kFarOut, kFarOut));
    const QRect sized(corner, QSize(width, height));
    // A corner that had to be clamped never keeps its place, even when the clamped rectangle would
    // be grabbable, so a far-out window is always moved.
    if (corner == storedTopLeft && titleGrabbable(sized, room.screens, room.titleBarHeight))
        return sized;
    // min_element keeps the first of equal gaps, so a window overlapping several screens (gap 0)
    // goes to the earliest in room.screens.
    const QRect nearest = *std::min_element(room.screens.begin(), room.screens.end(),
                                            [&](const QRect& a, const QRect& b) {
                                                return gapSquared(sized, a) < gapSquared(sized, b);
                                            });
    return QRect(fitInto(sized.left(), width, nearest.left(), nearest.width()),
                 fitInto(sized.top(), height, nearest.top(), nearest.height()), width, height);
}

// Walking kFields keeps the written order the table's; the Float key writes volumeLevel and every
// other written key goes through intField.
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
