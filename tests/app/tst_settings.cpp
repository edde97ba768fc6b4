/*
 * Tests the free functions that map StoredSettings to and from an IniFile and that place the
 * window on the known screens. readSettings and writeSettings take a QLocale that sets the decimal
 * separator of the volume value, and describe turns a StoredSettings into one text so a mismatch
 * shows every field. The cases cover the first write of an empty file, reading bad, out-of-range
 * or differently cased input, and volumes that cannot be read. They also cover window placement
 * against one or two screens, a rewrite that keeps lines it does not own, and a write-then-read
 * round trip.
 */
#include "app/IniFile.h"
#include "app/Settings.h"

#include <QTest>

#include <climits>

#include <cmath>

using namespace velumo;

// Lets StoredSettings travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(velumo::StoredSettings)

namespace {

// Locales with a point and a comma as decimal separator.
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

IniFile iniOf(const QByteArray& bytes) {
    IniFile ini;
    ini.setContent(bytes);
    return ini;
}

QString describe(const StoredSettings& s) {
    // The volume is printed with 9 significant digits, enough to tell any two float values apart,
    // so a rounding change shows in the comparison.
    return QStringLiteral("top=%1 left=%2 height=%3 width=%4 items=%5 haba=%6 taka=%7 "
                          "volume=%8 step=%9")
        .arg(s.top)
        .arg(s.left)
        .arg(s.height)
        .arg(s.width)
        .arg(s.listItems)
        .arg(s.snapWidth)
        .arg(s.snapHeight)
        .arg(double(s.volumeLevel), 0, 'g', 9)
        .arg(s.stepSeconds);
}

// Every field except listItems differs from its default, and top is negative, so a first write and
// a round trip exercise each value.
StoredSettings customSettings() {
    StoredSettings s;
    s.top = -20;
    s.left = 1930;
    s.height = 600;
    s.width = 1024;
    s.snapWidth = 640;
    s.snapHeight = 360;
    s.volumeLevel = 0.3f;
    s.stepSeconds = 15;
    return s;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void firstWrite_data();
    void firstWrite();
    void read_data();
    void read();
    void unreadableVolumeIsDefault_data();
    void unreadableVolumeIsDefault();
    void windowPlacement_data();
    void windowPlacement();
    void rewriteKeepsForeignLines();
    void roundTrip_data();
    void roundTrip();
};

void TestSettings::firstWrite_data() {
    QTest::addColumn<StoredSettings>("settings");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("expected");

    // Defaults: window 900 by 500 at 10,10, reduced size 500 by 320, volume 0.5 and step 0.
    QTest::newRow("defaults") << StoredSettings() << kPoint
                              << QByteArray("[form]\ntop=10\nleft=10\nheight=500\nwidth=900\n"
                                            "[syuku]\nhaba=500\ntaka=320\n"
                                            "[onryo]\nsingl=0.5\n"
                                            "[sokudo]\nstep=0\n");
    StoredSettings withItems = customSettings();
    withItems.listItems = QStringLiteral("never written");
    // listItems is set but absent from the output, since a write adds no list section. Under the
    // comma locale, 0.3f is written as the double it widens to, with 15 significant digits and a
    // comma: 0,300000011920929.
    QTest::newRow("custom comma") << withItems << kComma
                                  << QByteArray("[form]\ntop=-20\nleft=1930\nheight=600\n"
                                                "width=1024\n"
                                                "[syuku]\nhaba=640\ntaka=360\n"
                                                "[onryo]\nsingl=0,300000011920929\n"
                                                "[sokudo]\nstep=15\n");
}

void TestSettings::firstWrite() {
    QFETCH(StoredSettings, settings);
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, expected);
    IniFile ini;
    writeSettings(ini, settings, locale);
    QCOMPARE(ini.content(), expected);
    // Every written byte is ASCII.
    for (char c : ini.content())
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TestSettings::read_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<StoredSettings>("expected");

    QTest::newRow("empty file gives defaults") << QByteArray() << kPoint << StoredSettings();

    StoredSettings all = customSettings();
    all.listItems = QStringLiteral("C:\\a.mp3|/b.mp4");
    all.volumeLevel = 0.75f;
    // Section and key names match regardless of case, and a space before the value is allowed.
    // $258 and 0x400 are read as hexadecimal: 0x258 is 600 and 0x400 is 1024. Items is read as
    // given.
    QTest::newRow("all keys") << QByteArray("[FORM]\r\nTop=-20\r\nleft= 1930\r\nheight=$258\r\n"
                                            "width=0x400\r\n[list]\r\nitems=C:\\a.mp3|/b.mp4\r\n"
                                            "[syuku]\r\nhaba=640\r\ntaka=360\r\n[onryo]\r\n"
                                            "singl=0.75\r\n[sokudo]\r\nstep=15\r\n")
                              << kPoint << all;

    StoredSettings partial;
    partial.width = 1200;
    partial.stepSeconds = 5;
    // Each field that fails to read keeps its own default while the others are still read. A
    // non-number, an empty value, 99999999999 beyond int, a fraction and a unit suffix are
    // refused, but the quoted "5" is read as 5.
    QTest::newRow("bad numbers give their defaults")
        << QByteArray("[form]\ntop=abc\nleft=\nheight=99999999999\nwidth=1200\n"
                      "[syuku]\nhaba=1.5\ntaka=12px\n[sokudo]\nstep=\"5\"\n")
        << kPoint << partial;

    StoredSettings loud;
    loud.volumeLevel = 1.0f;
    // Volume is clamped into 0 to 1: 3,5 under the comma locale and 5 become 1, while -2,5E-1
    // (−0.25) and -1 become 0.
    QTest::newRow("volume above 1 is 1") << QByteArray("[onryo]\nsingl=3,5\n") << kComma << loud;
    QTest::newRow("volume 5 is 1") << QByteArray("[onryo]\nsingl=5\n") << kPoint << loud;
    StoredSettings silent;
    silent.volumeLevel = 0.0f;
    QTest::newRow("negative volume is 0")
        << QByteArray("[onryo]\nsingl=-2,5E-1\n") << kComma << silent;
    QTest::newRow("volume -1 is 0") << QByteArray("[onryo]\nsingl=-1\n") << kPoint << silent;

    StoredSettings huge;
    huge.snapWidth = 1000;
    huge.snapHeight = 1000;
    huge.width = 32767;
    huge.height = 32767;
    // Snapshot sides are clamped to 50–1000, so 1001 and 99999999 become 1000. The window size of
    // 32767 is kept as read.
    QTest::newRow("reduced size above its range; window size as read")
        << QByteArray("[form]\nwidth=32767\nheight=32767\n[syuku]\nhaba=1001\n"
                      "taka=99999999\n")
        << kPoint << huge;
    StoredSettings tiny;
    tiny.snapWidth = 50;
    tiny.snapHeight = 50;
    // 49 and -5 become 50, while 50 and 1000 themselves are kept.
    QTest::newRow("reduced size below its range")
        << QByteArray("[syuku]\nhaba=49\ntaka=-5\n") << kPoint << tiny;
    StoredSettings edges;
    edges.snapWidth = 50;
    edges.snapHeight = 1000;
    QTest::newRow("reduced size at its edges")
        << QByteArray("[syuku]\nhaba=50\ntaka=1000\n") << kPoint << edges;
}

void TestSettings::read() {
    QFETCH(QByteArray, content);
    QFETCH(QLocale, locale);
    QFETCH(StoredSettings, expected);
    QCOMPARE(describe(readSettings(iniOf(content), locale)), describe(expected));
}

// Each row must fall back to 0.5: a missing or empty value, a word, a decimal separator that does
// not belong to the locale, 1E300 beyond float, nan and the infinities.
void TestSettings::unreadableVolumeIsDefault_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("missing") << QByteArray("[onryo]\n") << kPoint;
    QTest::newRow("empty") << QByteArray("[onryo]\nsingl=\n") << kPoint;
    QTest::newRow("junk") << QByteArray("[onryo]\nsingl=loud\n") << kPoint;
    QTest::newRow("point under comma locale") << QByteArray("[onryo]\nsingl=0.25\n") << kComma;
    QTest::newRow("comma under point locale") << QByteArray("[onryo]\nsingl=0,25\n") << kPoint;
    QTest::newRow("beyond float") << QByteArray("[onryo]\nsingl=1E300\n") << kPoint;
    QTest::newRow("nan") << QByteArray("[onryo]\nsingl=nan\n") << kPoint;
    QTest::newRow("inf") << QByteArray("[onryo]\nsingl=inf\n") << kPoint;
    QTest::newRow("-inf") << QByteArray("[onryo]\nsingl=-inf\n") << kPoint;
}

void TestSettings::windowPlacement_data() {
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("placed");

    const QRect hd(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024); // a second screen to the right
    const QList<QRect> one{hd};
    const QList<QRect> two{hd, right};
    // Minimum 300 x 150, fallback 900 x 500, title bar 30 high.

    QTest::newRow("on screen: kept exactly")
        << QPoint(10, 10) << QSize(900, 500) << one << QRect(10, 10, 900, 500);
    // Kept because the window's left part, with its title bar, remains on the screen.
    QTest::newRow("partly off, title grabbable: kept")
        << QPoint(1500, 700) << QSize(900, 500) << one << QRect(1500, 700, 900, 500);
    // At x = -836 a 900-wide window still shows 64 pixels and is kept; at -837 only 63 show, so it
    // moves to x = 0.
    QTest::newRow("only the grip width on screen: kept")
        << QPoint(-836, 0) << QSize(900, 500) << one << QRect(-836, 0, 900, 500);
    QTest::newRow("one pixel less: moved in")
        << QPoint(-837, 0) << QSize(900, 500) << one << QRect(0, 0, 900, 500);
    // With a 30-high title bar, half of it, 15 pixels, may sit above the screen; at -16 the window
    // moves down to y = 0.
    QTest::newRow("half the title bar above: kept")
        << QPoint(100, -15) << QSize(900, 500) << one << QRect(100, -15, 900, 500);
    QTest::newRow("title bar above the screen: moved down")
        << QPoint(100, -16) << QSize(900, 500) << one << QRect(100, 0, 900, 500);
    QTest::newRow("far left and up")
        << QPoint(-50000, -50000) << QSize(900, 500) << one << QRect(0, 0, 900, 500);
    // A window far off is clamped fully onto the screen: 1920 − 900 = 1020 and 1080 − 500 = 580.
    QTest::newRow("far right and down")
        << QPoint(50000, 50000) << QSize(900, 500) << one << QRect(1020, 580, 900, 500);
    // INT_MAX and INT_MIN are clamped the same way, to 1020 and 0.
    QTest::newRow("int extremes") << QPoint(INT_MAX, INT_MIN) << QSize(900, 500) << one
                                  << QRect(1020, 0, 900, 500);
    QTest::newRow("on the second screen: kept")
        << QPoint(2000, 300) << QSize(900, 500) << two << QRect(2000, 300, 900, 500);
    // With the second screen gone, the window is moved onto the remaining one: x is clamped to
    // 1020 while y = 300 stays.
    QTest::newRow("second screen unplugged: onto the nearest")
        << QPoint(2000, 300) << QSize(900, 500) << one << QRect(1020, 300, 900, 500);
    // Below the second screen, the window is clamped onto it: 1920 + 1280 − 900 = 2300 and 1024 −
    // 500 = 524.
    QTest::newRow("below the second screen: onto it")
        << QPoint(2500, 3000) << QSize(900, 500) << two << QRect(2300, 524, 900, 500);
    // Each side is checked alone. A negative side, or one under the 300 by 150 minimum, takes the
    // 900 by 500 fallback, while a valid other side is kept, as 207 is.
    QTest::newRow("negative sizes take the default")
        << QPoint(10, 10) << QSize(-40, -900) << one << QRect(10, 10, 900, 500);
    QTest::newRow("sides below the minimum take the default")
        << QPoint(10, 10) << QSize(299, 149) << one << QRect(10, 10, 900, 500);
    QTest::newRow("the minimum itself is kept")
        << QPoint(10, 10) << QSize(300, 150) << one << QRect(10, 10, 300, 150);
    QTest::newRow("only the width too small")
        << QPoint(10, 10) << QSize(47, 207) << one << QRect(10, 10, 900, 207);
    // A window larger than the screens is cut to them: 1920 by 1080 on one screen, and 3200 wide
    // across both side by side.
    QTest::newRow("larger than the screens")
        << QPoint(0, 0) << QSize(32767, 32767) << one << QRect(0, 0, 1920, 1080);
    QTest::newRow("as wide as both screens")
        << QPoint(0, 0) << QSize(5000, 500) << two << QRect(0, 0, 3200, 500);
    // With no screens, the corner is kept as given and only the size rules apply: width -1 becomes
    // 900, and height 32767 stays.
    QTest::newRow("no screen known: sizes only")
        << QPoint(-50000, 50000) << QSize(-1, 32767) << QList<QRect>{}
        << QRect(-50000, 50000, 900, 32767);
}

void TestSettings::windowPlacement() {
    QFETCH(QPoint, corner);
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, placed);
    // Room fields in order: the screens, the 300 by 150 minimum, the 900 by 500 fallback and the
    // 30-pixel title bar.
    const WindowRoom room{screens, QSize(300, 150), QSize(900, 500), 30};
    QCOMPARE(placeWindow(corner, size, room), placed);
}

void TestSettings::unreadableVolumeIsDefault() {
    QFETCH(QByteArray, content);
    QFETCH(QLocale, locale);
    QCOMPARE(readSettings(iniOf(content), locale).volumeLevel, 0.5f);
}

void TestSettings::rewriteKeepsForeignLines() {
    // The file has a comment line, a key in capitals, a key the settings do not own, a blank line
    // and CRLF line ends.
    IniFile ini = iniOf("; Velumo\r\n[form]\r\nTOP=1\r\nextra=keep me\r\n\r\n"
                        "[list]\r\nitems=x|y\r\n[onryo]\r\nsingl=0.1\r\n");
    StoredSettings s = readSettings(ini, kPoint);
    // Items and singl come back from the file.
    QCOMPARE(s.listItems, QStringLiteral("x|y"));
    QCOMPARE(s.volumeLevel, 0.1f);
    s.top = 2;
    s.listItems = QStringLiteral("changed");
    // The rewrite keeps TOP in its case with the new value 2, and keeps extra and the blank line.
    // It adds the missing form keys before the blank line and leaves items as x|y although
    // listItems changed. It rewrites singl with 15 digits and appends the missing syuku and sokudo
    // sections with CRLF.
    writeSettings(ini, s, kPoint);
    QCOMPARE(ini.content(),
             QByteArray("; Velumo\r\n[form]\r\nTOP=2\r\nextra=keep me\r\nleft=10\r\nheight=500\r\n"
                        "width=900\r\n\r\n[list]\r\nitems=x|y\r\n[onryo]\r\n"
                        "singl=0.100000001490116\r\n[syuku]\r\nhaba=500\r\ntaka=320\r\n"
                        "[sokudo]\r\nstep=0\r\n"));
}

void TestSettings::roundTrip_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("volume");
    QTest::newRow("point") << kPoint << 0.3f;
    QTest::newRow("comma") << kComma << 0.3f;
    // 1.5e-10 needs an exponent, and the 15-digit text still reads back to the same float.
    QTest::newRow("tiny volume") << kComma << 1.5e-10f;
    QTest::newRow("zero volume") << kPoint << 0.0f;
}

void TestSettings::roundTrip() {
    QFETCH(QLocale, locale);
    QFETCH(float, volume);
    StoredSettings s = customSettings();
    s.volumeLevel = volume;
    IniFile ini;
    writeSettings(ini, s, locale);
    const StoredSettings back = readSettings(iniOf(ini.content()), locale);
    QCOMPARE(describe(back), describe(s));
    // describe has already compared the volume to 9 digits; here it is also compared as a float.
    QCOMPARE(back.volumeLevel, volume);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
