#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace velumo {

// Text forms of the numbers kept in the settings file.

// Decimal text of value, '-' when negative.
QString intToText(int value);

// Reads a 32-bit integer: optional '+'/'-', then decimal digits, or hexadecimal
// digits after "$", "0x" or "0X". Surrounding whitespace is ignored. Decimal
// text must fit in [-2147483648, 2147483647]. Hexadecimal text may be up to
// FFFFFFFF and is taken as the two's complement bit pattern ("$FFFFFFFF" is
// -1, "$80000000" is -2147483648); a '-' before it negates that value modulo
// 2^32 ("-$10" is -16). Returns def for anything that does not read completely
// (empty, junk, trailing junk, out of range).
int readIntText(const QString& text, int def);

// The decimal separator used for floats under locale: the locale's own when it
// is a single ASCII punctuation character other than '+' and '-', else '.'.
// This keeps the written text ASCII and readable by textToFloat.
QChar floatDecimalSeparator(const QLocale& locale);

// Text of value rounded to 15 significant digits, in the shortest form: no
// trailing zeros, no group separators, floatDecimalSeparator(locale) as the
// decimal separator, ASCII digits and '-'. Exponent form ("1.5E-10", "1E15")
// when the decimal exponent is below -4 or 15 and above. Zero of either sign
// is "0"; NaN is "NAN", infinities "INF" and "-INF".
QString doubleToText(double value, const QLocale& locale);

// doubleToText of value widened to double (0.3f gives "0.300000011920929").
QString floatToText(float value, const QLocale& locale);

// Reads the form floatToText writes: optional sign, ASCII digits with at most
// one floatDecimalSeparator(locale), at least one digit, optional exponent
// ('E' or 'e', optional sign, digits); surrounding whitespace ignored.
// "NAN", "INF", "+INF" and "-INF" (any letter case) read as NaN and
// infinities. Returns nullopt for anything else, including group separators,
// another separator than the locale's, and values beyond the range of double
// (overflow or underflow to zero of a non-zero text).
std::optional<double> textToFloat(const QString& text, const QLocale& locale);

} // namespace velumo
