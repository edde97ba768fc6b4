/*
 * Checks how ListFile turns the bytes of a text list into entries plus a detected encoding and
 * back again, and how it saves and loads such lists on disk. Each X_data function feeds QTest rows
 * to slot X. decode asserts both the entries and the detected encoding, and encode asserts exact
 * bytes. The round-trip tests pass decoded or loaded content straight back into encode or save, so
 * the detected encoding and entries must reproduce the original bytes. The file tests each use a
 * fresh QTemporaryDir, and the test::readFile and test::writeFile helpers set up and inspect the
 * files.
 */
#include "app/ListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestUtil.h"

using namespace velumo;

// Registering ListEncoding as a metatype lets QTest::addColumn and QFETCH carry it as a column
// type in the data-driven rows.
Q_DECLARE_METATYPE(velumo::ListEncoding)

namespace {

// These are the mark bytes for the three marked encodings; the empty-list rows in encode_data show
// that each marked encoding writes exactly its mark for no entries.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kLeBom("\xFF\xFE");
const QByteArray kBeBom("\xFE\xFF");

} // namespace

// QTest runs each private slot as a test, and a slot named X_data supplies the rows that slot X
// runs once per row.
class TestListFile : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void firstCharacterMarkReadsBack();
    void saveAndLoad_data();
    void saveAndLoad();

    void loadMissing();
    void loadDirectoryFails();
    void saveFailsWithoutFolder();
    void saveReplacesFile();
    void largeListRoundTrip();
    void nonUtf8NamesKeepTheirBytes_data();
    void nonUtf8NamesKeepTheirBytes();
};

// Without a leading mark the encoding is System. CRLF, LF and a lone CR each end a line, a final
// line end adds no extra empty entry, and whitespace inside entries is kept.
void TestListFile::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<ListEncoding>("encoding");

    const QStringList ab{"a", "b"};
    QTest::newRow("empty") << QByteArray() << QStringList() << ListEncoding::System;
    QTest::newRow("UTF-8 mark alone") << kUtf8Bom << QStringList() << ListEncoding::Utf8Bom;
    QTest::newRow("UTF-16 LE mark alone") << kLeBom << QStringList() << ListEncoding::Utf16LeBom;
    QTest::newRow("UTF-16 BE mark alone") << kBeBom << QStringList() << ListEncoding::Utf16BeBom;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << ab << ListEncoding::System;
    QTest::newRow("LF") << QByteArray("a\nb\n") << ab << ListEncoding::System;
    QTest::newRow("CR") << QByteArray("a\rb\r") << ab << ListEncoding::System;
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"}
                           << ListEncoding::System;
    // LF followed by CR is not one line end, so "a\n\rb" splits at both and leaves an empty entry
    // between a and b, unlike CRLF.
    QTest::newRow("LF CR is two line ends")
        << QByteArray("a\n\rb") << QStringList{"a", "", "b"} << ListEncoding::System;
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << ab << ListEncoding::System;
    QTest::newRow("single line") << QByteArray("only") << QStringList{"only"}
                                 << ListEncoding::System;
    // A single CRLF yields one empty entry, not zero, because the line it ends counts even though
    // it is empty.
    QTest::newRow("line end alone")
        << QByteArray("\r\n") << QStringList{""} << ListEncoding::System;
    QTest::newRow("empty lines between")
        << QByteArray("a\r\n\r\n\nb\r\n") << QStringList{"a", "", "", "b"} << ListEncoding::System;
    QTest::newRow("empty last line")
        << QByteArray("a\r\n\r\n") << QStringList{"a", ""} << ListEncoding::System;
    QTest::newRow("spaces kept") << QByteArray(" a \t\r\n") << QStringList{" a \t"}
                                 << ListEncoding::System;
    QTest::newRow("UTF-8 without mark")
        << QByteArray("/m/\xC3\xA4.mp3\r\n") << QStringList{QString::fromUtf8("/m/\u00E4.mp3")}
        << ListEncoding::System;
    // A byte that is not valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte, so 0xFF
    // gives U+DCFF; nonUtf8NamesKeepTheirBytes checks that encode writes it back as the same byte.
    QTest::newRow("invalid UTF-8 escaped")
        << QByteArray("a\xFF"
                      "b\r\nc")
        << QStringList{QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral("b"), "c"}
        << ListEncoding::System;
    QTest::newRow("UTF-8 mark") << kUtf8Bom + QByteArray("\xE2\x82\xAC\r\nb")
                                << QStringList{QString::fromUtf8("\u20AC"), "b"}
                                << ListEncoding::Utf8Bom;
    // Only the first mark is stripped; a second one is decoded as U+FEFF at the start of the first
    // entry.
    QTest::newRow("second mark is text")
        << kUtf8Bom + kUtf8Bom + QByteArray("a") << QStringList{QChar(0xFEFF) + QStringLiteral("a")}
        << ListEncoding::Utf8Bom;
    // Lengths are passed explicitly because these literals contain zero bytes, which would
    // otherwise end the QByteArray at the first one.
    QTest::newRow("UTF-16 LE") << kLeBom + QByteArray("a\0\r\0\n\0\xAC\x20\n\0", 10)
                               << QStringList{"a", QString::fromUtf8("\u20AC")}
                               << ListEncoding::Utf16LeBom;
    QTest::newRow("UTF-16 BE") << kBeBom + QByteArray("\0a\0\r\x20\xAC", 6)
                               << QStringList{"a", QString::fromUtf8("\u20AC")}
                               << ListEncoding::Utf16BeBom;
    QTest::newRow("UTF-16 LE surrogate pair")
        << kLeBom + QByteArray("\x3D\xD8\x00\xDE", 4)
        << QStringList{QString::fromUtf8("\U0001F600")} << ListEncoding::Utf16LeBom;
    // Three bytes after the mark leave one odd byte, which decodes to U+FFFD rather than being
    // dropped.
    QTest::newRow("UTF-16 odd trailing byte")
        << kLeBom + QByteArray("a\0b", 3) << QStringList{QString::fromUtf8("a\uFFFD")}
        << ListEncoding::Utf16LeBom;
}

void TestListFile::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(ListEncoding, encoding);
    // decode works on bytes alone, with no file, so these rows test detection and line splitting
    // apart from load.
    const ListFileContent content = ListFile::decode(bytes);
    QCOMPARE(content.entries, entries);
    QCOMPARE(content.encoding, encoding);
}

// Every entry, the last one included, ends with CRLF in the target encoding, and a marked encoding
// writes its mark even for an empty list.
void TestListFile::encode_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<ListEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty system") << QStringList() << ListEncoding::System << QByteArray();
    QTest::newRow("empty UTF-8 mark") << QStringList() << ListEncoding::Utf8Bom << kUtf8Bom;
    QTest::newRow("empty UTF-16 LE") << QStringList() << ListEncoding::Utf16LeBom << kLeBom;
    QTest::newRow("empty UTF-16 BE") << QStringList() << ListEncoding::Utf16BeBom << kBeBom;
    QTest::newRow("system") << QStringList{QString::fromUtf8("/\u00E4"), "b"}
                            << ListEncoding::System << QByteArray("/\xC3\xA4\r\nb\r\n");
    QTest::newRow("UTF-8 mark") << QStringList{"a"} << ListEncoding::Utf8Bom
                                << kUtf8Bom + QByteArray("a\r\n");
    QTest::newRow("UTF-16 LE") << QStringList{QString::fromUtf8("\u20AC")}
                               << ListEncoding::Utf16LeBom
                               << kLeBom + QByteArray("\xAC\x20\r\0\n\0", 6);
    QTest::newRow("UTF-16 BE") << QStringList{QString::fromUtf8("\u20AC")}
                               << ListEncoding::Utf16BeBom
                               << kBeBom + QByteArray("\x20\xAC\0\r\0\n", 6);
    QTest::newRow("empty entries kept")
        << QStringList{"", "a", ""} << ListEncoding::System << QByteArray("\r\na\r\n\r\n");
    // An entry holding CR or LF is skipped whole rather than split, since decode would read it
    // back as several entries; here only a and e remain.
    QTest::newRow("entries with line breaks left out")
        << QStringList{"a", "b\nc", "d\r", "\r\n", "e"} << ListEncoding::System
        << QByteArray("a\r\ne\r\n");
    // When every entry is skipped, the result is just the mark, the same as for an empty list.
    QTest::newRow("only entries with line breaks")
        << QStringList{"x\ny"} << ListEncoding::Utf8Bom << kUtf8Bom;
}

void TestListFile::encode() {
    QFETCH(QStringList, entries);
    QFETCH(ListEncoding, encoding);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ListFile::encode(entries, encoding), bytes);
}

// A name may start with U+FEFF; in the system encoding its bytes are those of
// the UTF-8 mark, which must not swallow it when the list is read again.
void TestListFile::firstCharacterMarkReadsBack() {
    const QStringList entries{QChar(0xFEFF) + QStringLiteral("/m/a.mp4"), "/m/b.mp4"};
    // The marked encodings put a real mark before U+FEFF, so decode must strip only one; System
    // has no mark at all, so its leading bytes must stay text.
    for (ListEncoding encoding : {ListEncoding::System, ListEncoding::Utf8Bom,
                                  ListEncoding::Utf16LeBom, ListEncoding::Utf16BeBom}) {
        const QByteArray bytes = ListFile::encode(entries, encoding);
        QCOMPARE(ListFile::decode(bytes).entries, entries);
    }
}

void TestListFile::saveAndLoad_data() {
    QTest::addColumn<ListEncoding>("encoding");
    QTest::addColumn<QByteArray>("mark");
    // System writes no mark, so an empty prefix always matches.
    QTest::newRow("system") << ListEncoding::System << QByteArray();
    QTest::newRow("UTF-8 mark") << ListEncoding::Utf8Bom << kUtf8Bom;
    QTest::newRow("UTF-16 LE") << ListEncoding::Utf16LeBom << kLeBom;
    QTest::newRow("UTF-16 BE") << ListEncoding::Utf16BeBom << kBeBom;
}

void TestListFile::saveAndLoad() {
    QFETCH(ListEncoding, encoding);
    QFETCH(QByteArray, mark);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("listdata.txt"));
    // The entries mix a space, an empty entry, non-ASCII letters, a character outside the BMP and
    // an all-space name, covering empty lines, surrogate pairs in UTF-16 and kept whitespace.
    const QStringList entries{QStringLiteral("/media/a b.mp4"), QString(),
                              QString::fromUtf8("/m\u00FCsic/\u65E5\u672C \U0001F600.flac"),
                              QStringLiteral("   ")};
    QString error;
    QVERIFY(ListFile::save(path, entries, encoding, &error));
    QVERIFY(test::readFile(path).startsWith(mark));

    const ListFile::ReadResult read = ListFile::load(path);
    QCOMPARE(read.status, ListFile::Status::Loaded);
    QCOMPARE(read.content.entries, entries);
    QCOMPARE(read.content.encoding, encoding);

    // Saving the loaded content again must give exactly encode's bytes, so load must report the
    // same encoding that save used.
    QVERIFY(ListFile::save(path, read.content.entries, read.content.encoding, &error));
    QCOMPARE(test::readFile(path), ListFile::encode(entries, encoding));
}

// A missing file is not an error: the status is Missing, there are no entries and the error string
// stays empty.
void TestListFile::loadMissing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ListFile::ReadResult read = ListFile::load(dir.filePath(QStringLiteral("none.txt")));
    QCOMPARE(read.status, ListFile::Status::Missing);
    QVERIFY(read.content.entries.isEmpty());
    QVERIFY(read.errorString.isEmpty());
}

void TestListFile::loadDirectoryFails() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A directory at the list path makes load fail with status Failed and an error string, rather
    // than counting as missing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("listdata.txt")));
    const ListFile::ReadResult read = ListFile::load(dir.filePath(QStringLiteral("listdata.txt")));
    QCOMPARE(read.status, ListFile::Status::Failed);
    QVERIFY(read.content.entries.isEmpty());
    QVERIFY(!read.errorString.isEmpty());
}

void TestListFile::saveFailsWithoutFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // save returns false and fills the error string both when the parent folder does not exist and
    // when the path is itself a directory.
    QVERIFY(!ListFile::save(dir.filePath(QStringLiteral("missing/listdata.txt")),
                            {QStringLiteral("a")}, ListEncoding::System, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!ListFile::save(dir.path(), {QStringLiteral("a")}, ListEncoding::System, &error));
    // The directory must survive the failed save to its own path.
    QVERIFY(QFileInfo(dir.path()).isDir());
}

void TestListFile::saveReplacesFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("listdata.txt"));
    // The old file is marked UTF-16 and 14 bytes long, longer than the 5 bytes of "new\r\n"
    // written next, so any leftover old bytes or mark would show.
    QVERIFY(test::writeFile(path, kLeBom + QByteArray("o\0l\0d\0\r\0\n\0x\0", 12)));
    QVERIFY(ListFile::save(path, {QStringLiteral("new")}, ListEncoding::System));
    QCOMPARE(test::readFile(path), QByteArray("new\r\n"));
    QVERIFY(ListFile::save(path, {}, ListEncoding::Utf8Bom));
    QCOMPARE(test::readFile(path), kUtf8Bom);
    // Hidden files are listed too, so this also confirms that no other file is left beside the
    // list after the saves.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("listdata.txt")});
}

void TestListFile::largeListRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("listdata.txt"));
    QStringList entries;
    // 100000 entries fall into 1000 series of 100 each; for example, i = 250 gives "Serie 2/Folge
    // ä 250.mkv".
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries.append(
            QStringLiteral("/home/user/Videos/Serie %1/Folge \u00E4 %2.mkv").arg(i / 100).arg(i));

    // System and UTF-16 LE run the same large list through the unmarked and a two-byte marked
    // path.
    for (ListEncoding encoding : {ListEncoding::System, ListEncoding::Utf16LeBom}) {
        QVERIFY(ListFile::save(path, entries, encoding));
        const ListFile::ReadResult read = ListFile::load(path);
        QCOMPARE(read.status, ListFile::Status::Loaded);
        // Comparing sizes first gives a clearer failure if lines are lost or split before the full
        // list comparison.
        QCOMPARE(read.content.entries.size(), entries.size());
        QCOMPARE(read.content.entries, entries);
    }
}

// Each row is unmarked or UTF-8-marked text that is not valid UTF-8 in some way, so only
// byte-exact keeping of invalid bytes lets it pass.
void TestListFile::nonUtf8NamesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin-1 name") << QByteArray("/m/caf\xE9.mp4\r\n/m/b.mp4\r\n");
    QTest::newRow("Latin-1 name, UTF-8 mark") << kUtf8Bom + QByteArray("/m/caf\xE9.mp4\r\n");
    QTest::newRow("Shift JIS name") << QByteArray("/m/\x93\xFA\x96\x7B.mp4\r\n");
    QTest::newRow("cut sequence") << QByteArray("/m/\xE6\x97.mp4\r\n");
    QTest::newRow("overlong slash") << QByteArray("/m/\xC0\xAF.mp4\r\n");
    QTest::newRow("encoded surrogate") << QByteArray("/m/\xED\xA0\x80.mp4\r\n");
    QTest::newRow("beyond U+10FFFF") << QByteArray("/m/\xF4\x90\x80\x80.mp4\r\n");
    QTest::newRow("valid and invalid mixed")
        << QByteArray("/\xE6\x97\xA5\xFF\xF0\x9F\x98\x80\x80.mp4\r\n");
}

void TestListFile::nonUtf8NamesKeepTheirBytes() {
    QFETCH(QByteArray, bytes);
    const ListFileContent content = ListFile::decode(bytes);
    // Decoding and then encoding with the detected encoding must return the input exactly, so
    // invalid bytes are kept rather than replaced.
    QCOMPARE(ListFile::encode(content.entries, content.encoding), bytes);

    // Through the file system too.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("listdata.txt"));
    // The same bytes, written, loaded and saved again through the file system, must also come back
    // unchanged.
    QVERIFY(test::writeFile(path, bytes));
    const ListFile::ReadResult read = ListFile::load(path);
    QCOMPARE(read.status, ListFile::Status::Loaded);
    QString error;
    QVERIFY(ListFile::save(path, read.content.entries, read.content.encoding, &error));
    QCOMPARE(test::readFile(path), bytes);
}

// The tests run under a QCoreApplication without a GUI, which these byte and file tests do not
// need.
QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
