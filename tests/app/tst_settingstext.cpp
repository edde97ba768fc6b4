/*
 * Checks the text conversions used for settings values with data-driven Qt tests. It covers
 * integer parsing with decimal and hex forms and a fallback default, integer formatting, float and
 * double formatting under a point locale and a comma locale, and float parsing that rejects
 * anything outside the exact format. Each _data slot builds rows that its twin slot fetches and
 * compares. A seeded random sweep checks that float text reads back to the same float and is as
 * short as the loop measures. Further checks cover NaN and infinity round trips and the separator
 * used for a locale whose decimal point is not '.'.
 */
#include "app/SettingsText.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace velumo;

namespace {

// English (US) writes '.' as the decimal point and German (Germany) writes ','; the rows use these
// two locales to cover both separators.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

// Reinterprets a 32-bit pattern as a float through memcpy, so the random sweep can reach every
// float, including denormals, NaNs and infinities, without an aliasing pointer cast.
float floatFromBits(quint32 bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    void readInt_data();
    void readInt();
    void intToTextReadsBack_data();
    void intToTextReadsBack();

    void floatToText_data();
    void floatToText();
    void doubleToText_data();
    void doubleToText();
    void textToFloat_data();
    void textToFloat();
    void nonFiniteRoundTrip();
    void floatRoundTrip_data();
    void floatRoundTrip();
    void separatorFallsBackToPoint();
};

// Hex takes a '$' or '0x' prefix after an optional sign. Decimal text must fit int exactly, so
// "2147483648" yields the default rather than wrapping.
void TestSettingsText::readInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("def");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "123" << 7 << 123;
    QTest::newRow("zero") << "0" << 7 << 0;
    QTest::newRow("leading zeros") << "007" << 1 << 7;
    QTest::newRow("negative") << "-45" << 7 << -45;
    QTest::newRow("plus") << "+45" << 7 << 45;
    QTest::newRow("whitespace around") << " \t 12 \t" << 7 << 12;
    QTest::newRow("max") << "2147483647" << 7 << INT_MAX;
    QTest::newRow("min") << "-2147483648" << 7 << INT_MIN;
    QTest::newRow("dollar hex") << "$1F" << 7 << 31;
    QTest::newRow("dollar hex lower") << "$1f" << 7 << 31;
    QTest::newRow("0x hex") << "0x1f" << 7 << 31;
    QTest::newRow("0X hex") << "0X1F" << 7 << 31;
    QTest::newRow("negative dollar hex") << "-$10" << 7 << -16;
    QTest::newRow("negative 0x hex") << "-0x10" << 7 << -16;
    QTest::newRow("hex max positive") << "$7FFFFFFF" << 7 << INT_MAX;
    // Hex reads all 32 bits as unsigned and then reinterprets them: 0xFFFFFFFF is -1 and
    // 0x80000000 is INT_MIN, and a leading minus negates that result. Only a 33rd bit, as in
    // "$100000000", counts as overflow.
    QTest::newRow("hex wraps to -1") << "$FFFFFFFF" << 7 << -1;
    QTest::newRow("hex wraps to min") << "0x80000000" << 7 << INT_MIN;
    QTest::newRow("negated wrapped hex") << "-$FFFFFFFF" << 7 << 1;
    // Leading zeros beyond eight hex digits are accepted as long as the value fits in 32 bits.
    QTest::newRow("hex leading zeros") << "$000000000010" << 7 << 16;

    // Every row from here expects the default back: text that is not a whole, in-range integer
    // yields def, never a partial parse.
    QTest::newRow("empty") << "" << 7 << 7;
    QTest::newRow("blank") << "   " << 7 << 7;
    QTest::newRow("sign only") << "-" << 7 << 7;
    QTest::newRow("dollar only") << "$" << 7 << 7;
    QTest::newRow("0x only") << "0x" << 7 << 7;
    QTest::newRow("junk") << "abc" << 7 << 7;
    QTest::newRow("trailing junk") << "12abc" << 7 << 7;
    QTest::newRow("inner space") << "1 2" << 7 << 7;
    QTest::newRow("space after sign") << "- 12" << 7 << 7;
    QTest::newRow("double sign") << "--12" << 7 << 7;
    QTest::newRow("decimal point") << "1.5" << 7 << 7;
    QTest::newRow("hex digit in decimal") << "1F" << 7 << 7;
    QTest::newRow("bad hex digit") << "$1G" << 7 << 7;
    QTest::newRow("overflow") << "2147483648" << 7 << 7;
    QTest::newRow("negative overflow") << "-2147483649" << 7 << 7;
    QTest::newRow("huge") << "99999999999999999999999" << 7 << 7;
    QTest::newRow("hex overflow") << "$100000000" << 7 << 7;
    // Arabic-Indic digits are rejected even though Unicode counts them as digits; the expected
    // results accept only ASCII digits.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << 7 << 7;
    // A negative default comes back unchanged.
    QTest::newRow("default kept as given") << "x" << -99 << -99;
}

void TestSettingsText::readInt() {
    QFETCH(QString, text);
    QFETCH(int, def);
    QFETCH(int, expected);
    QCOMPARE(readIntText(text, def), expected);
}

void TestSettingsText::intToTextReadsBack_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("positive") << 900 << "900";
    QTest::newRow("negative") << -1234 << "-1234";
    QTest::newRow("max") << INT_MAX << "2147483647";
    QTest::newRow("min") << INT_MIN << "-2147483648";
}

void TestSettingsText::intToTextReadsBack() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(intToText(value), text);
    // The default passed here always differs from value (1 for zero, 0 otherwise), so a failed
    // parse cannot pass by returning def.
    QCOMPARE(readIntText(intToText(value), value == 0 ? 1 : 0), value);
}

// Floats are widened to double and printed with at most 15 significant digits, so 0.3f shows its
// binary error as 0.300000011920929. Trailing zeros are dropped, and there is no exponent padding
// or plus sign. 0.0001f widens to just under 1e-4 and so already prints in exponent form. 2^50, at
// about 1.13e15, is past 1e15 and also switches to exponent form.
void TestSettingsText::floatToText_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("half") << 0.5f << kPoint << "0.5";
    QTest::newRow("0.3 widened") << 0.3f << kPoint << "0.300000011920929";
    QTest::newRow("0.1 widened") << 0.1f << kPoint << "0.100000001490116";
    QTest::newRow("one") << 1.0f << kPoint << "1";
    QTest::newRow("zero") << 0.0f << kPoint << "0";
    // Negative zero prints as plain "0", without its sign.
    QTest::newRow("negative zero") << -0.0f << kPoint << "0";
    QTest::newRow("negative") << -0.5f << kPoint << "-0.5";
    QTest::newRow("large integer") << 3.5e6f << kPoint << "3500000";
    QTest::newRow("integer with fraction") << 3.5f << kPoint << "3.5";
    QTest::newRow("half comma") << 0.5f << kComma << "0,5";
    QTest::newRow("negative comma") << -2.25f << kComma << "-2,25";
    QTest::newRow("one comma") << 1.0f << kComma << "1";
    // No group separator is written even under the German locale, which keeps the text readable by
    // textToFloat, since that function rejects group separators.
    QTest::newRow("no group separator") << 1234567.0f << kComma << "1234567";
    QTest::newRow("smallest fixed") << 0.0001220703125f << kPoint << "0.0001220703125";
    QTest::newRow("0.0001 widened") << 0.0001f << kPoint << "9.99999974737875E-5";
    QTest::newRow("exponent -5") << 0.000030517578125f << kPoint << "3.0517578125E-5";
    QTest::newRow("exponent -10") << 1.5e-10f << kPoint << "1.49999998533268E-10";
    QTest::newRow("exponent comma") << 1.5e-10f << kComma << "1,49999998533268E-10";
    QTest::newRow("exact 2^-20 negative")
        << -0.00000095367431640625f << kPoint << "-9.5367431640625E-7";
    QTest::newRow("largest fixed") << 999999986991104.0f << kPoint << "999999986991104";
    QTest::newRow("2^50") << 1125899906842624.0f << kPoint << "1.12589990684262E15";
    QTest::newRow("2^60") << 1152921504606846976.0f << kPoint << "1.15292150460685E18";
    QTest::newRow("float max") << std::numeric_limits<float>::max() << kPoint
                               << "3.40282346638529E38";
    QTest::newRow("smallest denormal")
        << std::numeric_limits<float>::denorm_min() << kPoint << "1.40129846432482E-45";
    // Non-finite values print as "NAN", "INF" and "-INF" under either locale.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << kComma << "NAN";
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << kPoint << "INF";
    QTest::newRow("negative infinity")
        << -std::numeric_limits<float>::infinity() << kPoint << "-INF";
}

void TestSettingsText::floatToText() {
    QFETCH(float, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(velumo::floatToText(value, locale), expected);
}

// Doubles round to 15 significant digits before the notation is chosen. 999999999999999.9 rounds
// to 1E15 and so switches to exponent form, while 0.00009999999999999995 rounds up to 0.0001 and
// stays fixed. These rows pin the fixed range at 0.0001 up to just below 1e15.
void TestSettingsText::doubleToText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("5e-05") << 5e-05 << kPoint << "5E-5";
    QTest::newRow("1.5e-10") << 1.5e-10 << kPoint << "1.5E-10";
    QTest::newRow("1e15") << 1e15 << kPoint << "1E15";
    QTest::newRow("just below 1e15") << 999999999999999.0 << kPoint << "999999999999999";
    QTest::newRow("rounds up to 1e15") << 999999999999999.9 << kPoint << "1E15";
    QTest::newRow("0.0001") << 0.0001 << kPoint << "0.0001";
    QTest::newRow("rounds up to 0.0001") << 0.00009999999999999995 << kPoint << "0.0001";
    QTest::newRow("large exponent") << -1.25e300 << kComma << "-1,25E300";
    QTest::newRow("0.1") << 0.1 << kPoint << "0.1";
    QTest::newRow("third") << 1.0 / 3.0 << kPoint << "0.333333333333333";
    QTest::newRow("two thirds rounds") << 2.0 / 3.0 << kPoint << "0.666666666666667";
    QTest::newRow("integer") << 123456789012345.0 << kPoint << "123456789012345";
    QTest::newRow("fraction digits") << 1234.5678 << kComma << "1234,5678";
}

void TestSettingsText::doubleToText() {
    QFETCH(double, value);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(velumo::doubleToText(value, locale), expected);
}

// Valid text is an optional sign, digits with at most one separator of the given locale (either
// side may be empty), and an optional E or e exponent with its own sign. Surrounding whitespace is
// allowed. The expected column is a double so values finer than float precision can be checked.
void TestSettingsText::textToFloat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");

    QTest::newRow("half") << "0.5" << kPoint << true << 0.5;
    QTest::newRow("integer") << "3" << kPoint << true << 3.0;
    QTest::newRow("negative") << "-1.25" << kPoint << true << -1.25;
    QTest::newRow("plus") << "+1.25" << kPoint << true << 1.25;
    QTest::newRow("whitespace") << "  0.75\t" << kPoint << true << 0.75;
    QTest::newRow("no integer digits") << ".5" << kPoint << true << 0.5;
    QTest::newRow("no fraction digits") << "5." << kPoint << true << 5.0;
    QTest::newRow("exponent") << "1.5E-10" << kPoint << true << 1.5e-10;
    QTest::newRow("lower exponent") << "2e3" << kPoint << true << 2000.0;
    QTest::newRow("exponent plus") << "2E+3" << kPoint << true << 2000.0;
    QTest::newRow("15 digits") << "0.300000011920929" << kPoint << true << 0.300000011920929;
    QTest::newRow("comma") << "0,5" << kComma << true << 0.5;
    QTest::newRow("comma exponent") << "-1,5E-10" << kComma << true << -1.5e-10;
    QTest::newRow("zero") << "0" << kComma << true << 0.0;

    // Rows from here expect no value. This covers the other locale's separator, group separators,
    // hex floats, inner spaces, results that overflow or underflow a double, and the word
    // "infinity".
    QTest::newRow("point under comma locale") << "0.5" << kComma << false << 0.0;
    QTest::newRow("comma under point locale") << "0,5" << kPoint << false << 0.0;
    QTest::newRow("group separator") << "1,000.5" << kPoint << false << 0.0;
    QTest::newRow("group separator comma") << "1.000,5" << kComma << false << 0.0;
    QTest::newRow("two separators") << "1.2.3" << kPoint << false << 0.0;
    QTest::newRow("empty") << "" << kPoint << false << 0.0;
    QTest::newRow("separator only") << "." << kPoint << false << 0.0;
    QTest::newRow("sign only") << "-" << kPoint << false << 0.0;
    QTest::newRow("junk") << "abc" << kPoint << false << 0.0;
    QTest::newRow("trailing junk") << "0.5x" << kPoint << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << kPoint << false << 0.0;
    QTest::newRow("exponent sign only") << "1E-" << kPoint << false << 0.0;
    QTest::newRow("exponent alone") << "E5" << kPoint << false << 0.0;
    QTest::newRow("hex") << "0x1p3" << kPoint << false << 0.0;
    QTest::newRow("inner space") << "1 .5" << kPoint << false << 0.0;
    QTest::newRow("overflow") << "1E400" << kPoint << false << 0.0;
    QTest::newRow("underflow") << "1E-400" << kPoint << false << 0.0;
    QTest::newRow("infinity word") << "infinity" << kPoint << false << 0.0;
}

void TestSettingsText::textToFloat() {
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    const std::optional<double> value = velumo::textToFloat(text, locale);
    QCOMPARE(value.has_value(), valid);
    // The expected column is only compared for valid rows, where a value exists to dereference.
    if (valid)
        QCOMPARE(*value, expected);
}

// Feeds the formatter's NaN and infinity text back through the parser under both locales. It then
// shows that lowercase "nan" with spaces around it also parses.
void TestSettingsText::nonFiniteRoundTrip() {
    for (const QLocale& locale : {kPoint, kComma}) {
        const auto nan = velumo::textToFloat(
            velumo::floatToText(std::numeric_limits<float>::quiet_NaN(), locale), locale);
        QVERIFY(nan && std::isnan(*nan));
        const auto inf = velumo::textToFloat(
            velumo::floatToText(std::numeric_limits<float>::infinity(), locale), locale);
        QVERIFY(inf && std::isinf(*inf) && *inf > 0);
        const auto negInf = velumo::textToFloat(
            velumo::floatToText(-std::numeric_limits<float>::infinity(), locale), locale);
        QVERIFY(negInf && std::isinf(*negInf) && *negInf < 0);
    }
    const auto lower = velumo::textToFloat(QStringLiteral(" nan "), kPoint);
    QVERIFY(lower && std::isnan(*lower));
}

void TestSettingsText::floatRoundTrip_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("point") << kPoint;
    QTest::newRow("comma") << kComma;
}

// Over 200000 draws per locale, every finite float's text must parse to a double that narrows back
// to the same float. The mantissa must also have at most 15 significant digits and no trailing
// zero after the separator.
void TestSettingsText::floatRoundTrip() {
    QFETCH(QLocale, locale);
    const QChar sep = floatDecimalSeparator(locale);
    // A fixed seed draws the same values on every run, so any failure reproduces.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 200000; ++i) {
        // Alternate between any bit pattern and values of volume size.
        const float f =
            (i % 2) ? floatFromBits(random.generate()) : float(random.generateDouble() * 4.0 - 2.0);
        // Random bit patterns can form NaN or infinity; those are handled by nonFiniteRoundTrip
        // and skipped here.
        if (!std::isfinite(f))
            continue;
        const QString text = velumo::floatToText(f, locale);
        const std::optional<double> back = velumo::textToFloat(text, locale);
        // The comparison is made after narrowing to float, because 15 digits need only pick out
        // the original float, not the exact widened double. For example, "0.300000011920929"
        // narrows back to 0.3f.
        if (!back || float(*back) != f)
            QFAIL(qPrintable(QStringLiteral("%1 -> %2").arg(double(f), 0, 'g', 17).arg(text)));

        // Only the part before 'E' is counted. Significant digits start at the first nonzero
        // digit, so "0.000123" counts 3 while "1.49999998533268E-10" counts 15.
        const qsizetype e = text.indexOf(u'E');
        const QString mantissa = e < 0 ? text : text.left(e);
        qsizetype significant = 0;
        bool leading = true;
        for (QChar c : mantissa) {
            if (!c.isDigit())
                continue;
            leading = leading && c == u'0';
            significant += leading ? 0 : 1;
        }
        // A trailing zero after the separator would mean a shorter text gave the same value.
        if (significant > 15 || (mantissa.contains(sep) && mantissa.endsWith(u'0')))
            QFAIL(qPrintable(QStringLiteral("not shortest: %1").arg(text)));
    }
}

// The expected separator is '.' or ',' taken from the locale, and '.' for the C locale and for
// Arabic (Egypt). The Arabic decimal point is first checked to differ from '.', so the fallback is
// really exercised, and both formatting and parsing then use '.'.
void TestSettingsText::separatorFallsBackToPoint() {
    QCOMPARE(floatDecimalSeparator(kPoint), QChar(u'.'));
    QCOMPARE(floatDecimalSeparator(kComma), QChar(u','));
    QCOMPARE(floatDecimalSeparator(QLocale::c()), QChar(u'.'));
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    QVERIFY(arabic.decimalPoint() != QStringLiteral("."));
    QCOMPARE(floatDecimalSeparator(arabic), QChar(u'.'));
    QCOMPARE(velumo::floatToText(0.5f, arabic), QStringLiteral("0.5"));
    QCOMPARE(velumo::textToFloat(QStringLiteral("0.5"), arabic), std::optional<double>(0.5));
}

// Runs without a GUI application; the moc include provides the Q_OBJECT code for the class
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
