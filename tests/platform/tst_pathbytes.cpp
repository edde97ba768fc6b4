/*
 * These tests check that PathBytes turns raw file-name bytes into a QString and back without loss.
 * Valid UTF-8 decodes as Qt decodes it, and each byte of an invalid sequence becomes the code unit
 * 0xDC00 plus that byte. Text that no bytes could produce encodes to U+FFFD. Other cases check
 * that fileKind, directoryEntries, canonicalPath and absolutePath reach files by their exact
 * bytes, and that localPathFromUrl percent-decodes file URLs into bytes.
 */
#include "platform/files/PathBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo;

namespace {

// Builds a string from raw UTF-16 code units, so lone surrogates can be written.
QString units(std::initializer_list<char16_t> codes) {
    QString s;
    for (const char16_t c : codes)
        s += QChar(c);
    return s;
}

// Creates the file through open() with the bytes as given, bypassing Qt's name encoding. O_EXCL
// makes it fail if the name exists, and it returns true only if both open and close succeed.
bool createRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace

// File names as bytes: decoded, encoded back, and used on the file system.
class TestPathBytes : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void textThatNoBytesGive_data();
    void textThatNoBytesGive();
    void fileSystemUsesTheBytes();
    void dropUrls_data();
    void dropUrls();
};

void TestPathBytes::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("/a b/c.mp4") << QStringLiteral("/a b/c.mp4");
    QTest::newRow("Japanese") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC")
                              << QString::fromUtf8("\u65E5\u672C");
    QTest::newRow("outside the BMP")
        << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\U0001F600");
    // 0xE9 is a lead byte with no continuation, so it becomes 0xDC00 + 0xE9 = 0xDCE9 while "caf"
    // stays ASCII.
    QTest::newRow("Latin-1 e acute")
        << QByteArray("caf\xE9") << QStringLiteral("caf") + units({0xDCE9});
    QTest::newRow("lone continuation") << QByteArray("\x80") << units({0xDC80});
    QTest::newRow("cut sequence") << QByteArray("\xE6\x97") << units({0xDCE6, 0xDC97});
    QTest::newRow("cut before ASCII") << QByteArray("\xE6x") << units({0xDCE6, u'x'});
    // An overlong encoding is refused, and each of its bytes is escaped on its own.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << units({0xDCC0, 0xDCAF});
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80") << units({0xDCED, 0xDCA0, 0xDC80});
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << units({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
    QTest::newRow("0xFF") << QByteArray("\xFF") << units({0xDCFF});
    // The byte-order mark is decoded to U+FEFF and kept, not stripped.
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF") << units({0xFEFF});
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestPathBytes::roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(pathFromBytes(bytes), text);
    // Encoding must give back exactly the original bytes, including escaped ones.
    QCOMPARE(pathToBytes(text), bytes);
    // Valid UTF-8 reads as Qt reads it.
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

void TestPathBytes::textThatNoBytesGive_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split because "\xBDb" would be read as one hex escape.
    QTest::newRow("lone high surrogate") << units({u'a', 0xD83D, u'b'})
                                         << QByteArray("a\xEF\xBF\xBD"
                                                       "b");
    // Bytes below 0x80 are plain ASCII and never escaped, so 0xDC7F matches no byte and becomes
    // U+FFFD.
    QTest::newRow("lone low surrogate below the escapes")
        << units({0xDC7F}) << QByteArray("\xEF\xBF\xBD");
}

void TestPathBytes::textThatNoBytesGive() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(pathToBytes(text), bytes);
}

void TestPathBytes::fileSystemUsesTheBytes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // The directory name holds the Latin-1 byte 0xE9, which is not valid UTF-8.
    QVERIFY(::mkdir((root + "/d\xE9").constData(), 0755) == 0);
    QVERIFY(createRaw(root + "/d\xE9/caf\xE9.mp4"));
    QVERIFY(createRaw(root + "/caf\xC3\xA9.mp4")); // the UTF-8 spelling: another file

    const QString folder = pathFromBytes(root + "/d\xE9");
    QCOMPARE(fileKind(folder), FileKind::Directory);
    const QStringList found = directoryEntries(folder);
    // Exactly one entry: the UTF-8 spelling lives in root, not in this folder.
    QCOMPARE(found.size(), 1);
    QCOMPARE(pathToBytes(found.first()), root + "/d\xE9/caf\xE9.mp4");
    QCOMPARE(fileKind(found.first()), FileKind::RegularFile);
    QCOMPARE(canonicalPath(found.first()), found.first());
    QCOMPARE(fileKind(pathFromBytes(root + "/d\xE9/cafe.mp4")), FileKind::Missing);
    // A missing directory gives an empty list.
    QCOMPARE(directoryEntries(pathFromBytes(root + "/none")), QStringList());

    const QString previous = QDir::currentPath();
    // The directory is changed by raw bytes and restored before the comparison, because a failing
    // QCOMPARE returns early and would leave the working directory changed.
    QVERIFY(::chdir((root + "/d\xE9").constData()) == 0);
    const QString absolute = absolutePath(pathFromBytes("./x/../caf\xE9.mp4"));
    QVERIFY(QDir::setCurrent(previous));
    // "x" does not exist, so the match shows "./x/.." collapsed without looking x up.
    QCOMPARE(absolute, found.first());
}

void TestPathBytes::dropUrls_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin-1 byte") << QUrl("file:///m/caf%E9.mp4") << QByteArray("/m/caf\xE9.mp4");
    QTest::newRow("UTF-8") << QUrl("file:///m/caf%C3%A9.mp4") << QByteArray("/m/caf\xC3\xA9.mp4");
    // %25 decodes once to a literal "%", so "%2541" ends as "%41", not "A".
    QTest::newRow("space and percent")
        << QUrl("file:///m/a%20b%2541.mp4") << QByteArray("/m/a b%41.mp4");
    QTest::newRow("localhost") << QUrl("file://localhost/m/x.mp4") << QByteArray("/m/x.mp4");
    // Only file URLs give a path; others give empty bytes.
    QTest::newRow("not a file") << QUrl("https://example.com/x.mp4") << QByteArray();
}

void TestPathBytes::dropUrls() {
    QFETCH(QUrl, url);
    QFETCH(QByteArray, bytes);
    // The result is compared as bytes, so escaped and UTF-8 spellings cannot be mistaken for each
    // other.
    QCOMPARE(pathToBytes(localPathFromUrl(url)), bytes);
}

QTEST_GUILESS_MAIN(TestPathBytes)
#include "tst_pathbytes.moc"
