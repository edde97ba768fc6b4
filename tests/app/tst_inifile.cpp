/*
 * Tests for IniFile: reading values from raw bytes, editing them in place, loading and saving
 * files, and keeping a file's encoding. Most tests build an IniFile from bytes with setContent and
 * compare content() byte for byte. An edit must therefore leave every other byte, line end,
 * byte-order mark and foreign line as it was. Sections and keys are matched without regard to
 * case. Values are trimmed, one pair of matching quotes is removed, and the result is cut at
 * MaxValueLength. A write replaces the first matching key, or adds it after the section's last
 * non-blank line, or appends a new section. UTF-8 and UTF-16 files are read and written back in
 * their own encoding.
 */
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

#include "TestUtil.h"

using namespace velumo;

namespace {

// An IniFile whose content is bytes, built without reading any file.
IniFile iniOf(const QByteArray& bytes) {
    IniFile ini;
    ini.setContent(bytes);
    return ini;
}

// text in the named encoding, with its byte-order mark ("utf-8": none).
QByteArray encoded(const QString& encoding, const QString& text) {
    if (encoding == "utf-8")
        return text.toUtf8();
    if (encoding == "utf-8 mark")
        return "\xEF\xBB\xBF" + text.toUtf8();
    // UTF-16 is built by hand. Each QChar is one code unit, so a surrogate pair gives two. Each
    // unit is split into its low and high byte and written in the row's byte order after the mark
    // FF FE for little endian or FE FF for big endian.
    const bool le = encoding == "utf-16le";
    QByteArray out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
    }
    return out;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void longValueIsCut_data();
    void longValueIsCut();

    void write_data();
    void write();
    void writeRejected_data();
    void writeRejected();
    void writeReadsBack_data();
    void writeReadsBack();
    void writesIntoEmptyFile();

    void loadMissingFile();
    void loadFailsOnDirectory();
    void saveWritesBytes();
    void saveFailsWithoutFolder();
    void encodings_data();
    void encodings();
    void halfCodeUnitAtEnd_data();
    void halfCodeUnitAtEnd();
};

// Each row gives the file bytes, the section and key asked for, whether hasKey finds them, and
// what readString returns with "DEF" as the default.
void TestIniFile::read_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    // In basic, both form and other hold top, so the section chosen decides between 12 and 99;
    // left is padded on both sides of "=" and of its value.
    const QByteArray basic = "[form]\ntop=12\nleft = 34 \n[other]\ntop=99\n";
    QTest::newRow("plain") << basic << "form"
                           << "top" << true << "12";
    QTest::newRow("second section") << basic << "other"
                                    << "top" << true << "99";
    QTest::newRow("whitespace around key and value") << basic << "form"
                                                     << "left" << true << "34";
    QTest::newRow("section case") << basic << "FORM"
                                  << "top" << true << "12";
    QTest::newRow("key case") << basic << "form"
                              << "TOP" << true << "12";
    QTest::newRow("missing key") << basic << "form"
                                 << "width" << false << "DEF";
    QTest::newRow("missing section") << basic << "nope"
                                     << "top" << false << "DEF";
    QTest::newRow("key of another section") << QByteArray("[a]\nx=1\n[b]\n") << "b"
                                            << "x" << false << "DEF";
    QTest::newRow("CRLF") << QByteArray("[s]\r\nk=v\r\n") << "s"
                          << "k" << true << "v";
    // A lone CR ends a line too, so "k=v\rj=w" holds two keys.
    QTest::newRow("lone CR") << QByteArray("[s]\rk=v\rj=w") << "s"
                             << "j" << true << "w";
    QTest::newRow("no final line end") << QByteArray("[s]\nk=v") << "s"
                                       << "k" << true << "v";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << "s"
                         << "k" << true << "v";
    // Whitespace around the line and inside the brackets is ignored, as is any text after the
    // closing bracket.
    QTest::newRow("indented section") << QByteArray("  [ s ]  \nk=v\n") << "s"
                                      << "k" << true << "v";
    QTest::newRow("text after section bracket") << QByteArray("[s] junk\nk=v\n") << "s"
                                                << "k" << true << "v";
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s"
                                 << "k" << true << "";
    QTest::newRow("value with equals") << QByteArray("[s]\nk=a=b\n") << "s"
                                       << "k" << true << "a=b";
    // One pair of matching quotes is removed, and the spaces inside them are kept, giving " a b ".
    QTest::newRow("double quotes") << QByteArray("[s]\nk=\" a b \"\n") << "s"
                                   << "k" << true << " a b ";
    QTest::newRow("single quotes") << QByteArray("[s]\nk='x'\n") << "s"
                                   << "k" << true << "x";
    QTest::newRow("quotes after whitespace") << QByteArray("[s]\nk =  \"x\"  \n") << "s"
                                             << "k" << true << "x";
    // Quotes are removed only as a matching pair at both ends. A mismatched pair or a single quote
    // stays part of the value.
    QTest::newRow("mismatched quotes") << QByteArray("[s]\nk=\"x'\n") << "s"
                                       << "k" << true << "\"x'";
    QTest::newRow("one quote") << QByteArray("[s]\nk=\"\n") << "s"
                               << "k" << true << "\"";
    QTest::newRow("only one pair removed") << QByteArray("[s]\nk=\"\"x\"\"\n") << "s"
                                           << "k" << true << "\"x\"";
    QTest::newRow("inner quotes kept") << QByteArray("[s]\nk=a \"b\" c\n") << "s"
                                       << "k" << true << "a \"b\" c";
    QTest::newRow("UTF-8 value") << QByteArray("[s]\nk=\xC3\xA4\xE2\x82\xAC\n") << "s"
                                 << "k" << true << QString::fromUtf8("\u00E4\u20AC");
    // Lines starting with ";" or "#" and lines without "=" define no key, even when asked for by
    // their literal text.
    QTest::newRow("semicolon comment is no key") << QByteArray("[s]\n;k=v\n") << "s"
                                                 << ";k" << false << "DEF";
    QTest::newRow("hash comment is no key") << QByteArray("[s]\n#k=v\n") << "s"
                                            << "#k" << false << "DEF";
    QTest::newRow("line without equals is no key") << QByteArray("[s]\nk\n") << "s"
                                                   << "k" << false << "DEF";
    // The empty section name reaches keys before the first header. Those keys are not visible from
    // any later section.
    QTest::newRow("key before any section") << QByteArray("k=top\n[s]\nk=v\n") << ""
                                            << "k" << true << "top";
    QTest::newRow("sectionless key not in a section") << QByteArray("k=top\n[s]\n") << "s"
                                                      << "k" << false << "DEF";
    // Of duplicate keys the first line wins, case aside. A second header spelled "[S]" is not
    // merged into "[s]", so "b" under it is not found.
    QTest::newRow("first key counts") << QByteArray("[s]\nk=1\nK=2\n") << "s"
                                      << "k" << true << "1";
    QTest::newRow("first section counts") << QByteArray("[s]\na=1\n[S]\nb=2\n") << "s"
                                          << "b" << false << "DEF";
    // "[t" lacks its closing bracket, so it is an ignored line rather than a header, and k stays
    // in section s.
    QTest::newRow("unclosed section is junk") << QByteArray("[s]\n[t\nk=v\n") << "s"
                                              << "k" << true << "v";
}

void TestIniFile::read() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    const IniFile ini = iniOf(content);
    QCOMPARE(ini.hasKey(section, key), found);
    QCOMPARE(ini.readString(section, key, QStringLiteral("DEF")), expected);
}

// Rows built on MaxValueLength. One extra character is cut off. Quotes are removed before cutting,
// so a quoted value of full length survives whole. A surrogate pair crossing the limit is dropped
// entirely rather than leaving half a character, so that row keeps MaxValueLength - 1 characters.
void TestIniFile::longValueIsCut_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    const QString fits(IniFile::MaxValueLength, u'a');
    QTest::newRow("fits") << fits << fits;
    QTest::newRow("one more") << fits + u'b' << fits;
    QTest::newRow("much longer") << QString(5000, u'c') << QString(IniFile::MaxValueLength, u'c');
    QTest::newRow("quotes removed first") << u'"' + fits + u'"' << fits;
    const QString pair = QString::fromUtf8("\U0001F600");
    QTest::newRow("surrogate pair not split") << QString(IniFile::MaxValueLength - 1, u'a') + pair
                                              << QString(IniFile::MaxValueLength - 1, u'a');
}

void TestIniFile::longValueIsCut() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const IniFile ini = iniOf("[s]\nk=" + value.toUtf8() + "\n");
    QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), QString()), expected);
}

// Each row gives the bytes before, the section, key and value written, and the exact bytes
// expected afterwards.
void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("replace in place")
        << QByteArray("; head\n[form]\ntop=1\nleft=2\n\n[x]\ny=3\n") << "form"
        << "top"
        << "10" << QByteArray("; head\n[form]\ntop=10\nleft=2\n\n[x]\ny=3\n");
    // The key keeps the file's spelling "TOP", the line is rewritten as key=value without the old
    // padding, and its CRLF stays.
    QTest::newRow("replace keeps key spelling and CRLF")
        << QByteArray("[Form]\r\n  TOP = 1  \r\nleft=2\r\n") << "form"
        << "top"
        << "5" << QByteArray("[Form]\r\nTOP=5\r\nleft=2\r\n");
    // Only the matched line changes. Junk lines, comments, a lone CR, a tab-only line, a quoted
    // neighbour and invalid UTF-8 bytes all stay byte for byte, and "S" and "K" match "[s]" and
    // "k".
    QTest::newRow("replace keeps foreign lines byte for byte")
        << QByteArray("junk line\r\n# c\n[s]\r\n; x=1\rk=old\n\t\nother = \"q\" \n\xFF\xFE bad\n")
        << "S"
        << "K"
        << "new"
        << QByteArray("junk line\r\n# c\n[s]\r\n; x=1\rk=new\n\t\nother = \"q\" \n\xFF\xFE bad\n");
    QTest::newRow("replace last line without line end") << QByteArray("[s]\nk=1") << "s"
                                                        << "k"
                                                        << "2" << QByteArray("[s]\nk=2");
    QTest::newRow("replace first of duplicates") << QByteArray("[s]\nk=1\nk=2\n") << "s"
                                                 << "k"
                                                 << "3" << QByteArray("[s]\nk=3\nk=2\n");
    // A new key goes after its section's last non-blank line. Here that is the comment "; about
    // b", which still belongs to section a; the next row shows trailing blank lines being skipped.
    QTest::newRow("new key at end of its section")
        << QByteArray("[a]\nx=1\n\n; about b\n[b]\ny=2\n") << "a"
        << "z"
        << "9" << QByteArray("[a]\nx=1\n\n; about b\nz=9\n[b]\ny=2\n");
    QTest::newRow("new key after last non-blank line")
        << QByteArray("[a]\nx=1\n\n\n[b]\ny=2\n") << "A"
        << "z"
        << "9" << QByteArray("[a]\nx=1\nz=9\n\n\n[b]\ny=2\n");
    QTest::newRow("new key in empty section") << QByteArray("[a]\n\n[b]\n") << "a"
                                              << "z"
                                              << "9" << QByteArray("[a]\nz=9\n\n[b]\n");
    QTest::newRow("new key in last section") << QByteArray("[a]\nx=1\n[b]\ny=2\n") << "b"
                                             << "z"
                                             << "9" << QByteArray("[a]\nx=1\n[b]\ny=2\nz=9\n");
    // New lines copy the file's line ends: CRLF or a lone CR. LF is used when the file has none
    // yet, as in the comment-only row and the row with only a byte-order mark.
    QTest::newRow("new key uses CRLF of file") << QByteArray("[a]\r\nx=1\r\n[b]\n") << "a"
                                               << "z"
                                               << "9" << QByteArray("[a]\r\nx=1\r\nz=9\r\n[b]\n");
    QTest::newRow("new key uses lone CR of file") << QByteArray("[a]\rx=1\r") << "a"
                                                  << "z"
                                                  << "9" << QByteArray("[a]\rx=1\rz=9\r");
    // A last line without a line end first gets one, so the new key starts on a line of its own.
    QTest::newRow("new key after last line without line end")
        << QByteArray("[a]\r\nx=1") << "a"
        << "z"
        << "9" << QByteArray("[a]\r\nx=1\r\nz=9\r\n");
    QTest::newRow("new section at end") << QByteArray("[a]\nx=1\n") << "b"
                                        << "y"
                                        << "2" << QByteArray("[a]\nx=1\n[b]\ny=2\n");
    QTest::newRow("new section after trailing blank lines")
        << QByteArray("[a]\r\nx=1\r\n\r\n") << "b"
        << "y"
        << "2" << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    QTest::newRow("new section after line without line end")
        << QByteArray("[a]\nx=1") << "b"
        << "y"
        << "2" << QByteArray("[a]\nx=1\n[b]\ny=2\n");
    QTest::newRow("new section into comment-only file")
        << QByteArray("; only a comment") << "b"
        << "y"
        << "2" << QByteArray("; only a comment\n[b]\ny=2\n");
    QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[a]\r\nx=1\r\n") << "a"
                              << "x"
                              << "2" << QByteArray("\xEF\xBB\xBF[a]\r\nx=2\r\n");
    QTest::newRow("BOM kept on new section") << QByteArray("\xEF\xBB\xBF") << "a"
                                             << "x"
                                             << "2" << QByteArray("\xEF\xBB\xBF[a]\nx=2\n");
    // A new key with the empty section name goes before the first header, directly after any
    // existing sectionless lines that are not blank.
    QTest::newRow("new sectionless key before first section")
        << QByteArray("[a]\nx=1\n") << ""
        << "k"
        << "v" << QByteArray("k=v\n[a]\nx=1\n");
    QTest::newRow("new sectionless key after sectionless lines")
        << QByteArray("; c\nj=1\n\n[a]\n") << ""
        << "k"
        << "v" << QByteArray("; c\nj=1\nk=v\n\n[a]\n");
    // A value with surrounding spaces, or one that starts and ends with quotes, is written inside
    // double quotes so that reading returns it unchanged. Inner quotes need no protection.
    QTest::newRow("value needing quotes") << QByteArray("[a]\nx=1\n") << "a"
                                          << "x"
                                          << " padded " << QByteArray("[a]\nx=\" padded \"\n");
    QTest::newRow("quoted value gets quotes") << QByteArray("[a]\nx=1\n") << "a"
                                              << "x"
                                              << "'q'" << QByteArray("[a]\nx=\"'q'\"\n");
    QTest::newRow("inner quote needs none")
        << QByteArray("[a]\nx=1\n") << "a"
        << "x"
        << "say \"hi\" now" << QByteArray("[a]\nx=say \"hi\" now\n");
    QTest::newRow("empty value") << QByteArray("[a]\nx=1\n") << "a"
                                 << "x"
                                 << "" << QByteArray("[a]\nx=\n");
    QTest::newRow("UTF-8 value") << QByteArray("[a]\nx=1\n") << "a"
                                 << "x" << QString::fromUtf8("\u00E4")
                                 << QByteArray("[a]\nx=\xC3\xA4\n");
}

void TestIniFile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    IniFile ini = iniOf(before);
    QVERIFY(ini.writeString(section, key, value));
    QCOMPARE(ini.content(), after);
    // Each written value must read back exactly as given.
    QCOMPARE(ini.readString(section, key, QStringLiteral("DEF")), value);
}

// Rows that must be refused: an empty or padded key, a key containing "=", a key starting with
// ";", "#" or "[", a section containing "]" or padding, and any line break in a key, section or
// value. Each would change how the file reads back.
void TestIniFile::writeRejected_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("empty key") << "a"
                               << ""
                               << "v";
    QTest::newRow("key with space around") << "a"
                                           << " k"
                                           << "v";
    QTest::newRow("key with equals") << "a"
                                     << "k=j"
                                     << "v";
    QTest::newRow("comment key") << "a"
                                 << ";k"
                                 << "v";
    QTest::newRow("hash key") << "a"
                              << "#k"
                              << "v";
    QTest::newRow("bracket key") << "a"
                                 << "[k"
                                 << "v";
    QTest::newRow("key with LF") << "a"
                                 << "k\nj"
                                 << "v";
    QTest::newRow("section with bracket") << "a]"
                                          << "k"
                                          << "v";
    QTest::newRow("section with CR") << "a\rb"
                                     << "k"
                                     << "v";
    QTest::newRow("section with space around") << "a "
                                               << "k"
                                               << "v";
    QTest::newRow("value with LF") << "a"
                                   << "x"
                                   << "v\nw";
    QTest::newRow("value with CR") << "a"
                                   << "x"
                                   << "v\r";
}

void TestIniFile::writeRejected() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray before("[a]\nx=1\n");
    IniFile ini = iniOf(before);
    // A refused write returns false and leaves the content byte for byte as it was.
    QVERIFY(!ini.writeString(section, key, value));
    QCOMPARE(ini.content(), before);
}

// Values that depend on quoting, whitespace, comment characters or characters outside the BMP,
// written into an empty IniFile and then reread from its bytes.
void TestIniFile::writeReadsBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "abc";
    QTest::newRow("spaces") << "  ";
    QTest::newRow("double quoted") << "\"x\"";
    QTest::newRow("double quoted with space") << "\" x \" ";
    QTest::newRow("single quote pair") << "''";
    QTest::newRow("equals and semicolon") << "=;#[x]";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\u65E5\u672C \U0001F600");
}

void TestIniFile::writeReadsBack() {
    QFETCH(QString, value);
    IniFile ini;
    QVERIFY(ini.writeString(QStringLiteral("s"), QStringLiteral("k"), value));
    const IniFile reread = iniOf(ini.content());
    QCOMPARE(reread.readString(QStringLiteral("s"), QStringLiteral("k"), QString()), value);
}

// In an empty IniFile, sections appear in the order first used. "B" reuses "[b]", so z goes there
// ahead of "[a]", and "X" replaces x in place.
void TestIniFile::writesIntoEmptyFile() {
    IniFile ini;
    QVERIFY(ini.writeString(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1")));
    QVERIFY(ini.writeString(QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("2")));
    QVERIFY(ini.writeString(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("3")));
    QVERIFY(ini.writeString(QStringLiteral("b"), QStringLiteral("X"), QStringLiteral("4")));
    QCOMPARE(ini.content(), QByteArray("[b]\nx=4\nz=3\n[a]\ny=2\n"));
}

// A missing file loads successfully, with no error and empty content. It replaces whatever content
// was there before and remembers the path, so the first save creates the file.
void TestIniFile::loadMissingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    ini.setContent("[old]\nk=v\n");
    const QString path = dir.filePath(QStringLiteral("velumo.ini"));
    QVERIFY(ini.load(path));
    QVERIFY(ini.errorString().isEmpty());
    QCOMPARE(ini.content(), QByteArray());
    QCOMPARE(ini.path(), path);
    QVERIFY(!ini.hasKey(QStringLiteral("old"), QStringLiteral("k")));

    QVERIFY(ini.writeString(QStringLiteral("form"), QStringLiteral("top"), QStringLiteral("1")));
    QVERIFY(ini.save());
    QCOMPARE(test::readFile(path), QByteArray("[form]\ntop=1\n"));
}

// A folder at the path makes both load and save fail with an error text, and the folder stays in
// place.
void TestIniFile::loadFailsOnDirectory() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velumo.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("velumo.ini")));
    IniFile ini;
    QVERIFY(!ini.load(path));
    QVERIFY(!ini.errorString().isEmpty());
    QCOMPARE(ini.content(), QByteArray());
    QVERIFY(!ini.save());
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(QFileInfo(path).isDir());
}

// The saved file holds exactly the edited content, with the byte-order mark, comment and CRLF
// kept, and no other file remains in the folder.
void TestIniFile::saveWritesBytes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velumo.ini"));
    const QByteArray original("\xEF\xBB\xBF; keep\r\n[form]\r\ntop=1\r\n[list]\r\nitems=a|b\r\n");
    QVERIFY(test::writeFile(path, original));

    IniFile ini;
    QVERIFY(ini.load(path));
    QCOMPARE(ini.content(), original);
    QVERIFY(ini.writeString(QStringLiteral("form"), QStringLiteral("top"), QStringLiteral("7")));
    QVERIFY(ini.writeString(QStringLiteral("form"), QStringLiteral("left"), QStringLiteral("8")));
    QVERIFY(ini.save());
    QCOMPARE(
        test::readFile(path),
        QByteArray("\xEF\xBB\xBF; keep\r\n[form]\r\ntop=7\r\nleft=8\r\n[list]\r\nitems=a|b\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("velumo.ini")});
}

// Loading from a path whose folder is missing succeeds as an empty file, but saving there fails.
// Saving an IniFile that never loaded a path fails too, with an error text in both cases.
void TestIniFile::saveFailsWithoutFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    QVERIFY(ini.load(dir.filePath(QStringLiteral("no/such/folder/velumo.ini"))));
    QVERIFY(ini.writeString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    QVERIFY(!ini.save());
    QVERIFY(!ini.errorString().isEmpty());

    IniFile unnamed;
    QVERIFY(!unnamed.save());
    QVERIFY(!unnamed.errorString().isEmpty());
}

// Rows give the encoding, the text before, the values of top and singl as read (empty when
// absent), and the text after three writes. "[Form]" serves reads and writes for "form". The rows
// expect CRLF for a UTF-16 file without line ends yet, unlike the LF used in the UTF-8 row that
// holds only a byte-order mark.
void TestIniFile::encodings_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("top");   // form top as read
    QTest::addColumn<QString>("singl"); // onryo singl as read
    QTest::addColumn<QString>("after"); // after top=7, left=8 and sokudo step=3

    const QString full = QStringLiteral("; 設定 \U0001F600\r\n[Form]\r\ntop=42\r\n\r\n[onryo]\r\n"
                                        "singl=0.25\r\n");
    const QString fullAfter = QStringLiteral("; 設定 \U0001F600\r\n[Form]\r\ntop=7\r\nleft=8\r\n"
                                             "\r\n[onryo]\r\nsingl=0.25\r\n[sokudo]\r\nstep=3\r\n");
    for (const char* encoding : {"utf-8", "utf-8 mark", "utf-16le", "utf-16be"}) {
        QTest::addRow("%s: keys, comment, blank line", encoding) << encoding << full << "42"
                                                                 << "0.25" << fullAfter;
    }
    for (const char* encoding : {"utf-16le", "utf-16be"}) {
        QTest::addRow("%s: mark alone", encoding)
            << encoding << QString() << QString() << QString()
            << QStringLiteral("[form]\r\ntop=7\r\nleft=8\r\n[sokudo]\r\nstep=3\r\n");
        QTest::addRow("%s: last line without end", encoding)
            << encoding << QStringLiteral("[onryo]\r\nsingl=0.5") << QString() << "0.5"
            << QStringLiteral("[onryo]\r\nsingl=0.5\r\n[form]\r\ntop=7\r\nleft=8\r\n"
                              "[sokudo]\r\nstep=3\r\n");
        QTest::addRow("%s: LF line ends stay", encoding)
            << encoding << QStringLiteral("[form]\ntop=1\n") << "1" << QString()
            << QStringLiteral("[form]\ntop=7\nleft=8\n[sokudo]\nstep=3\n");
    }
}

// content() must return the file's raw bytes, mark included, rather than decoded text. The three
// writes must come back encoded the same way.
void TestIniFile::encodings() {
    QFETCH(QString, encoding);
    QFETCH(QString, before);
    QFETCH(QString, top);
    QFETCH(QString, singl);
    QFETCH(QString, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velumo.ini"));
    QVERIFY(test::writeFile(path, encoded(encoding, before)));
    IniFile ini;
    QVERIFY(ini.load(path));
    QCOMPARE(ini.content(), encoded(encoding, before));
    QCOMPARE(ini.readString("form", "top", QString()), top);
    QCOMPARE(ini.readString("onryo", "singl", QString()), singl);
    QVERIFY(ini.writeString("form", "top", "7"));
    QVERIFY(ini.writeString("form", "left", "8"));
    QVERIFY(ini.writeString("sokudo", "step", "3"));
    QVERIFY(ini.save());
    QCOMPARE(test::readFile(path), encoded(encoding, after));
}

void TestIniFile::halfCodeUnitAtEnd_data() {
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-16 LE") << "utf-16le";
    QTest::newRow("UTF-16 BE") << "utf-16be";
}

// A UTF-16 file cut after an odd number of bytes: the half code unit at its
// end is no text, and the lines added after it keep to whole code units, so
// they read back.
void TestIniFile::halfCodeUnitAtEnd() {
    QFETCH(QString, encoding);
    const QByteArray whole = encoded(encoding, QStringLiteral("[a]\r\nx=1\r\nz=9"));
    // The added 'Q' leaves the content one byte past a whole number of code units.
    IniFile ini = iniOf(whole + 'Q');
    QCOMPARE(ini.readString("a", "z", "DEF"), "9");
    QVERIFY(ini.writeString("b", "y", "2"));
    QVERIFY(ini.writeString("a", "w", "3"));
    // Expected: the whole part, then the new text without the two-byte mark added by encoded. The
    // stray byte is gone, "z=9" gets its missing line end, w joins section a, and "[b]" is
    // appended.
    QCOMPARE(ini.content(),
             whole + encoded(encoding, QStringLiteral("\r\nw=3\r\n[b]\r\ny=2\r\n")).mid(2));
    const IniFile reread = iniOf(ini.content());
    for (const auto& [section, key, value] :
         {std::tuple{"a", "x", "1"}, {"a", "z", "9"}, {"a", "w", "3"}, {"b", "y", "2"}})
        QCOMPARE(reread.readString(section, key, "DEF"), value);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
