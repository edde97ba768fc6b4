/*
 * Converts the settings file's numbers between text and int or double in a fixed format whose only
 * locale part is the decimal separator. readIntText parses decimal and hexadecimal by hand with a
 * limit per form; doubleToText formats through std::to_chars and rearranges its digits, and
 * textToFloat rebuilds the text in C form for std::from_chars. floatDecimalSeparator is the shared
 * rule that lets a float written under a locale be read back under the same locale.
 */
#include "app/SettingsText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace velumo {

namespace {

// Limited to '0' to '9' so that digits of other scripts, which QChar::isDigit accepts, are
// rejected.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// -1 marks a character that is not a hexadecimal digit; the caller then returns its default.
int hexDigitValue(QChar c) {
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

QString intToText(int value) {
    return QString::number(value);
}

// For "-2147483648" the limit is 0x80000000, the magnitude just fits, and 0u - bits gives
// 0x80000000, which is INT_MIN as int32. Checking after each digit keeps the uint64 from
// overflowing, since limit times 16 plus 15 fits.
int readIntText(const QString& text, int def) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, and a sign or prefix with no digits after it, give def.
    if (i == s.size())
        return def;

    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit =
            hex ? hexDigitValue(s[i]) : (isAsciiDigit(s[i]) ? s[i].unicode() - u'0' : -1);
        if (digit < 0)
            return def;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        if (magnitude > limit)
            return def;
    }
    // Narrowed to 32 bits before the sign is applied: for "-$10" the magnitude 16 becomes
    // 0xFFFFFFF0, which reads as -16.
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

QChar floatDecimalSeparator(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point.size() == 1) {
        const QChar c = point.front();
        // Rejecting '+' and '-' keeps the separator from being taken for a sign by textToFloat.
        if (c.unicode() < 0x80 && c.isPunct() && c != u'+' && c != u'-')
            return c;
    }
    return u'.';
}

QString doubleToText(double d, const QLocale& locale) {
    if (std::isnan(d))
        return QStringLiteral("NAN");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // -0 compares equal to 0, so it is also written as "0" with no sign.
    if (d == 0)
        return QStringLiteral("0");

    // Scientific form with 15 significant digits: "d.dddddddddddddde-xx".
    char buf[40];
    // Precision 14 gives one digit before the point and fourteen after, 15 significant digits
    // rounded by to_chars. 0.3f widened gives "3.00000011920929e-01": digits "300000011920929",
    // exponent -1.
    const auto conv =
        std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific, 14);
    const std::string sci(buf, conv.ptr);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const QChar sep = floatDecimalSeparator(locale);
    const QString all = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    QString out;
    if (d < 0)
        out += u'-';
    // 1E15 gives digits "1" and exponent 15, so "1E15"; 1500 gives "15" and exponent 3, so intLen
    // 4 and two zeros are padded to "1500".
    if (exponent < -4 || exponent >= 15) {
        out += all.front();
        if (all.size() > 1)
            out += sep + all.mid(1);
        out += u'E' + QString::number(exponent);
    } else if (exponent >= 0) {
        const qsizetype intLen = exponent + 1;
        out += all.left(intLen);
        if (all.size() < intLen)
            out += QString(intLen - all.size(), u'0');
        else if (all.size() > intLen)
            out += sep + all.mid(intLen);
    } else {
        // 0.0015 gives digits "15" and exponent -3: "0", the separator, two zeros, then "15".
        out += u'0';
        out += sep;
        out += QString(-exponent - 1, u'0');
        out += all;
    }
    return out;
}

QString floatToText(float value, const QLocale& locale) {
    return doubleToText(double(value), locale);
}

std::optional<double> textToFloat(const QString& text, const QLocale& locale) {
    const QString s = text.trimmed();
    if (s.compare(u"NAN", Qt::CaseInsensitive) == 0)
        return std::nan("");
    if (s.compare(u"INF", Qt::CaseInsensitive) == 0 || s.compare(u"+INF", Qt::CaseInsensitive) == 0)
        return HUGE_VAL;
    if (s.compare(u"-INF", Qt::CaseInsensitive) == 0)
        return -HUGE_VAL;

    const QChar sep = floatDecimalSeparator(locale);
    // The number is rebuilt in the C form ("ddd.ddde-dd") for std::from_chars,
    // which does not depend on the C library's locale.
    std::string c;
    c.reserve(size_t(s.size()) + 1);
    qsizetype i = 0;
    bool negative = false;
    // The sign is taken off here and applied after parsing, because std::from_chars does not
    // accept a leading '+'.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    int mantissaDigits = 0;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i, ++mantissaDigits)
        c += char(s[i].unicode());
    // Only the locale's separator becomes '.'; a '.' under a comma locale ends the mantissa and
    // the end check below then fails.
    if (i < s.size() && s[i] == sep) {
        c += '.';
        for (++i; i < s.size() && isAsciiDigit(s[i]); ++i, ++mantissaDigits)
            c += char(s[i].unicode());
    }
    // A lone separator such as "." carries no digits and is rejected.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        c += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            c += char(s[i++].unicode());
        int exponentDigits = 0;
        for (; i < s.size() && isAsciiDigit(s[i]); ++i, ++exponentDigits)
            c += char(s[i].unicode());
        // An exponent marker without digits, as in "1E", is rejected rather than read as 1.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0;
    const auto res = std::from_chars(c.data(), c.data() + c.size(), value);
    // An out-of-range text sets ec to result_out_of_range, so it gives nullopt rather than a
    // clamped value.
    if (res.ec != std::errc() || res.ptr != c.data() + c.size())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace velumo
