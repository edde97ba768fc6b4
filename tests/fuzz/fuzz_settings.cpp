// The settings file's reader: IniFile on any bytes (UTF-8, UTF-16 LE and BE
// with their marks, junk), the stored settings read from it and written back
// under several locales, and single keys written with any names and values.

#include "FuzzCheck.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/SettingsText.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

using namespace velumo;

namespace {

// C uses '.', German ',', and Arabic's separator is no ASCII character.
const QLocale& locale(int index) {
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::Arabic, QLocale::Egypt)};
    return locales[index % 3];
}

bool sameSettings(const StoredSettings& a, const StoredSettings& b) {
    const bool sameVolume =
        (std::isnan(a.volumeLevel) && std::isnan(b.volumeLevel)) || a.volumeLevel == b.volumeLevel;
    return a.top == b.top && a.left == b.left && a.height == b.height && a.width == b.width &&
           a.listItems == b.listItems && a.snapWidth == b.snapWidth &&
           a.snapHeight == b.snapHeight && sameVolume && a.stepSeconds == b.stepSeconds;
}

// Whether `read` may come back of a value written as `value`: the value
// itself when it fits; otherwise a prefix of it within
// IniFile::MaxValueLength, at most one unit shorter, that does not end
// inside a surrogate pair.
bool fairCut(const QString& read, const QString& value) {
    if (value.size() <= IniFile::MaxValueLength)
        return read == value;
    const qsizetype n = read.size();
    const bool splitsPair = n > 0 && read[n - 1].isHighSurrogate() && value[n].isLowSurrogate();
    return value.startsWith(read) && n <= IniFile::MaxValueLength &&
           n >= IniFile::MaxValueLength - 1 && !splitsPair;
}

void checkSettings(const QByteArray& bytes) {
    IniFile ini;
    ini.setContent(bytes);
    FUZZ_CHECK(ini.content() == bytes);
    for (int i = 0; i < 3; ++i) {
        const StoredSettings read = readSettings(ini, locale(i));
        FUZZ_CHECK(read.snapWidth >= kMinSnapSide && read.snapWidth <= kMaxSnapSide);
        FUZZ_CHECK(read.snapHeight >= kMinSnapSide && read.snapHeight <= kMaxSnapSide);
        FUZZ_CHECK(read.volumeLevel >= 0.0f && read.volumeLevel <= 1.0f);
        // Written back and read again, every value stays what it was.
        IniFile written = ini;
        writeSettings(written, read, locale(i));
        IniFile reread;
        reread.setContent(written.content());
        FUZZ_CHECK(sameSettings(readSettings(reread, locale(i)), read));
    }
}

void checkWrite(const QByteArray& bytes) {
    FuzzedDataProvider provider(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                static_cast<size_t>(bytes.size()));
    const QString section = QString::fromStdString(provider.ConsumeRandomLengthString(16));
    const QString key = QString::fromStdString(provider.ConsumeRandomLengthString(16));
    const QString value = QString::fromStdString(provider.ConsumeRandomLengthString(4096));
    IniFile ini;
    ini.setContent(bytes);
    const QString otherValue = ini.readString(QStringLiteral("form"), QStringLiteral("top"), {});
    if (!ini.writeString(section, key, value)) {
        FUZZ_CHECK(ini.content() == bytes);
        return;
    }
    const QString read = ini.readString(section, key, QStringLiteral("\x01"));
    FUZZ_CHECK(fairCut(read, value));
    IniFile reread;
    reread.setContent(ini.content());
    FUZZ_CHECK(reread.readString(section, key, QStringLiteral("\x01")) == read);
    // Another key keeps its value.
    if (section.compare(QStringLiteral("form"), Qt::CaseInsensitive) != 0 ||
        key.compare(QStringLiteral("top"), Qt::CaseInsensitive) != 0)
        FUZZ_CHECK(reread.readString(QStringLiteral("form"), QStringLiteral("top"), {}) ==
                   otherValue);
}

void checkNumbers(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes.left(64));
    const int a = readIntText(text, 0);
    if (a == readIntText(text, 1))
        FUZZ_CHECK(readIntText(intToText(a), a ^ 1) == a);
    for (int i = 0; i < 3; ++i) {
        // Any text: only the sanitizers judge.
        textToFloat(text, locale(i));
        if (bytes.size() >= 4) {
            float f = 0;
            std::memcpy(&f, bytes.constData(), sizeof(f));
            const std::optional<double> back = textToFloat(floatToText(f, locale(i)), locale(i));
            FUZZ_CHECK(back);
            FUZZ_CHECK(std::isnan(f) ? std::isnan(*back) : static_cast<float>(*back) == f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkSettings(bytes);
    checkWrite(bytes);
    checkNumbers(bytes);
    return 0;
}
