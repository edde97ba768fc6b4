/*
 * Tests that saving the settings file or the play list replaces the old file whole or leaves it
 * untouched. Saves accept a WriteCall. writeWithRoom(room, chunk, error) from TestUtil provides
 * one shaped by each row, so failing writes are made without a real full disk. One test mounts a
 * 16 KiB tmpfs to fill a disk for real. Further tests check that replaceFile keeps permissions and
 * writes through symbolic links, and which names isTemporaryFileName takes for a save's temporary
 * file.
 */
#include "app/IniFile.h"
#include "app/ListFile.h"
#include "platform/files/FileReplace.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "TestUtil.h"

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo;
using velumo::test::writeWithRoom;

namespace {

// 200 paths of about fifty characters each, roughly ten kilobytes, well beyond the 4096 bytes of
// room the failing rows and the full-disk test allow.
QStringList entries(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("/media/videos/a rather long folder name/clip %1.mp4").arg(i));
    return out;
}

// Saves either file kind at path with `write`; *wanted is what a good save
// leaves in the file.
bool saveFile(const QString& kind, const QString& path, const WriteCall& write, QByteArray* wanted,
              QString* error) {
    // The existing file is loaded first, so the wanted bytes are the old content plus 200 long
    // keys. content() after the writes is exactly what a good save must leave on disk.
    if (kind == "ini") {
        IniFile ini;
        if (!ini.load(path))
            return false;
        for (int i = 0; i < 200; ++i)
            ini.writeString("form", QStringLiteral("key%1").arg(i),
                            QStringLiteral("a value long enough to fill a few pages %1").arg(i));
        *wanted = ini.content();
        const bool ok = ini.save(write);
        *error = ini.errorString();
        return ok;
    }
    // For the list, the wanted bytes are the encoding of the same entries; they are compared with
    // the file only when the save succeeds.
    const QStringList list = entries(200);
    *wanted = ListFile::encode(list, ListEncoding::Utf8Bom);
    return ListFile::save(path, list, ListEncoding::Utf8Bom, error, write);
}

// The permission bits of path, including the setuid, setgid and sticky bits kept by 07777. Returns
// 0 when stat fails.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Saves that meet a failing write or a full disk leave the old file whole and
// say so.
class TestFileReplace : public QObject {
    Q_OBJECT
private slots:
    void failingWrite_data();
    void failingWrite();
    void fullDiskKeepsBothFiles();
    void keepsPermissionsAndWritesThroughLinks();
    void temporaryNames_data();
    void temporaryNames();
};

// Rows per file kind: room is the number of bytes the write call accepts, chunk is the largest
// count a single write reports, and error is the errno that follows. Only the last row, with ample
// room and five-byte short writes, saves. Short counts alone must not fail a save as long as the
// data keeps going out.
void TestFileReplace::failingWrite_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qsizetype>("room"); // -1: all of it
    QTest::addColumn<qsizetype>("chunk");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("saved");

    for (const QString kind : {"ini", "list"}) {
        const QByteArray k = kind.toUtf8() + ": ";
        QTest::newRow(k + "no room")
            << kind << qsizetype(0) << qsizetype(1 << 20) << ENOSPC << false;
        QTest::newRow(k + "room for 4096 bytes")
            << kind << qsizetype(4096) << qsizetype(1 << 20) << ENOSPC << false;
        QTest::newRow(k + "short counts, then full")
            << kind << qsizetype(3000) << qsizetype(7) << ENOSPC << false;
        // A write returning 0 with no errno must still count as a failure, since it makes no
        // progress.
        QTest::newRow(k + "a count of 0")
            << kind << qsizetype(100) << qsizetype(1 << 20) << 0 << false;
        QTest::newRow(k + "I/O error")
            << kind << qsizetype(10) << qsizetype(1 << 20) << EIO << false;
        QTest::newRow(k + "short counts to the end")
            << kind << qsizetype(-1) << qsizetype(5) << ENOSPC << true;
    }
}

void TestFileReplace::failingWrite() {
    QFETCH(QString, kind);
    QFETCH(qsizetype, room);
    QFETCH(qsizetype, chunk);
    QFETCH(int, error);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(kind == "ini" ? "velumo.ini" : "listdata.txt");
    const QByteArray old =
        kind == "ini" ? QByteArray("[form]\r\ntop=3\r\n") : QByteArray("\xEF\xBB\xBF/old.mp4\r\n");
    QVERIFY(test::writeFile(path, old));

    QByteArray wanted;
    QString why;
    // A room of -1 becomes 1 GiB, far more than either file needs.
    const bool ok = saveFile(kind, path, writeWithRoom(room < 0 ? (1 << 30) : room, chunk, error),
                             &wanted, &why);
    QCOMPARE(ok, saved);
    // A failed save must leave the old bytes exactly; a successful one must leave exactly the
    // wanted bytes.
    QCOMPARE(test::readFile(path), saved ? wanted : old);
    // The error text is empty exactly when the save succeeds, and otherwise it names the file's
    // path.
    QCOMPARE(why.isEmpty(), saved);
    if (!saved)
        QVERIFY2(why.contains(path), qPrintable(why));
    // No temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

void TestFileReplace::fullDiskKeepsBothFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Mounting needs root or CAP_SYS_ADMIN, so the test is skipped otherwise. The size keeps the
    // disk small enough to fill quickly.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a 16 KiB tmpfs (needs root or "
                                        "CAP_SYS_ADMIN): %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // The guard detaches the mount even when a QVERIFY returns early.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString iniPath = dir.filePath("velumo.ini");
    const QString listPath = dir.filePath("listdata.txt");
    const QByteArray oldIni("[form]\ntop=3\n");
    const QByteArray oldList("/old.mp4\r\n");
    QVERIFY(test::writeFile(iniPath, oldIni));
    QVERIFY(test::writeFile(listPath, oldList));
    // Fill the rest of the disk.
    {
        QFile filler(dir.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        // Writes 512-byte blocks until a write or flush falls short, leaving the filesystem full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    IniFile ini;
    QVERIFY(ini.load(iniPath));
    for (int i = 0; i < 200; ++i)
        ini.writeString("form", QStringLiteral("key%1").arg(i),
                        QStringLiteral("a value long enough to fill a few pages %1").arg(i));
    QVERIFY(!ini.save());
    QVERIFY(ini.errorString().contains(iniPath));

    // With some room again, but not enough for the list.
    QVERIFY(QFile::resize(dir.filePath("filler"), QFileInfo(dir.filePath("filler")).size() - 4096));
    QString error;
    QVERIFY(!ListFile::save(listPath, entries(200), ListEncoding::System, &error));
    QVERIFY(error.contains(listPath));

    // Both old files are untouched, and the folder holds no temporary file beside them.
    QCOMPARE(test::readFile(iniPath), oldIni);
    QCOMPARE(test::readFile(listPath), oldList);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"filler", "listdata.txt", "velumo.ini"}));

    // A list that fits is saved.
    QVERIFY(ListFile::save(listPath, entries(3), ListEncoding::System, &error));
    QCOMPARE(test::readFile(listPath), ListFile::encode(entries(3), ListEncoding::System));
}

// Replacing through a symbolic link keeps the link as a link, puts the new content in its target
// and keeps the target's 0600 mode.
void TestFileReplace::keepsPermissionsAndWritesThroughLinks() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath("real.ini");
    const QString link = dir.filePath("velumo.ini");
    QVERIFY(test::writeFile(real, "old"));
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::link(real, link));
    QString error;
    QVERIFY2(replaceFile(link, "new", &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(test::readFile(real), QByteArray("new"));
    QCOMPARE(modeOf(real), mode_t(0600));

    const QString fresh = dir.filePath("fresh.txt");
    // umask can only be read by setting it, so it is set and then put straight back. A newly made
    // file must get 0666 with the umask's bits removed.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    QVERIFY(replaceFile(fresh, "x", &error));
    QCOMPARE(modeOf(fresh), mode_t(0666 & ~mask));
}

// The rows show that only a hidden name counts: a dot, the file name, ".velumo-save-" and exactly
// six letters or digits, and only for the file asked about.
void TestFileReplace::temporaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("made by a save") << temporaryFileName("listdata.txt", "aB3xQ9") << true;
    QTest::newRow("the file itself") << "listdata.txt" << false;
    QTest::newRow("user's backup") << "listdata.txt.backup" << false;
    QTest::newRow("user's before") << "listdata.txt.before" << false;
    QTest::newRow("six letters after a dot") << "listdata.txt.latest" << false;
    QTest::newRow("not hidden") << "listdata.txt.velumo-save-aB3xQ9" << false;
    QTest::newRow("five characters") << ".listdata.txt.velumo-save-aB3xQ" << false;
    QTest::newRow("seven characters") << ".listdata.txt.velumo-save-aB3xQ9z" << false;
    QTest::newRow("other file's") << ".velumo.ini.velumo-save-aB3xQ9" << false;
    QTest::newRow("punctuation") << ".listdata.txt.velumo-save-aB3-Q9" << false;
}

void TestFileReplace::temporaryNames() {
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isTemporaryFileName(name, "listdata.txt"), temporary);
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
