/*
 * Checks the file side of snapshots. picturePath joins a media folder, a PictureKind's subfolder
 * and a stem into a .jpg path, and snapshotStem appends a time as hours-minutes-seconds.
 * savePicture creates the folder, writes the JPEG and returns a SaveResult with ok, path and
 * error, and makePictureFolder is also checked on its own. The failure cases cover a file where
 * the folder should be, an unwritable folder, an injected write function that runs out of room or
 * errors, and a full tmpfs. Each must name the path in the error, leave no partial or temporary
 * file, and keep any older picture whole. Every case works in its own QTemporaryDir, so filesBelow
 * sees everything left behind.
 */
#include "TestUtil.h"
#include "playback/TimeText.h"
#include "snapshots/SnapshotFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace velumo;
using velumo::test::writeWithRoom;

namespace {

// A one-colour RGB32 image, 64x48 unless a size is given; the cases compare colours and sizes
// after the round trip.
QImage filled(QColor colour, QSize size = {64, 48}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList found;
    // Hidden and system files are listed too, so a leftover dot-named temporary file would show up
    // in comparisons.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes comparisons independent of the order the file system lists entries.
    found.sort();
    return found;
}

// JPEG is lossy, so colours are matched per channel within a difference of 11 rather than exactly.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 &&
           qAbs(a.blue() - b.blue()) < 12;
}

} // namespace

class TestSnapshotFiles : public QObject {
    Q_OBJECT
private slots:
    void namesAndPaths_data();
    void namesAndPaths();
    void snapshotStems_data();
    void snapshotStems();
    void writesJpegs_data();
    void writesJpegs();
    void folderBlockedByFile();
    void unwritableFolderLeavesNothing();
    void failingWrite_data();
    void failingWrite();
    void fullDiskLeavesNoPicture_data();
    void fullDiskLeavesNoPicture();
};

void TestSnapshotFiles::namesAndPaths_data() {
    // The kind is stored as an int and cast back to PictureKind in namesAndPaths.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::newRow("full size") << int(PictureKind::FullSize) << "/m/_GENSUN/clip_00-01-23.jpg";
    QTest::newRow("reduced") << int(PictureKind::Reduced) << "/m/_SNAP/clip_00-01-23.jpg";
    QTest::newRow("continuous") << int(PictureKind::Continuous) << "/m/_RENZOK/clip_00-01-23.jpg";
    QTest::newRow("chapter") << int(PictureKind::Chapter) << "/m/_CHAP/clip_00-01-23.jpg";
}

void TestSnapshotFiles::namesAndPaths() {
    QFETCH(int, kind);
    QFETCH(QString, path);
    // The folder argument ends in '/', and the expected paths show the subfolder joined straight
    // onto it.
    QCOMPARE(picturePath(QStringLiteral("/m/"), PictureKind(kind), QStringLiteral("clip_00-01-23")),
             path);
}

void TestSnapshotFiles::snapshotStems_data() {
    QTest::addColumn<qint64>("tim");
    QTest::addColumn<QString>("stem");
    // 37254 tenths of a second is 3725.4 s, which is 1 h 2 min 5.4 s; the fraction is dropped,
    // giving 01-02-05.
    QTest::newRow("1:02:05.4") << qint64(37254LL * kUnitsPerSecond / 10) << "clip_01-02-05";
    // 360000 s is 100 h, so the hours field widens to three digits instead of wrapping.
    QTest::newRow("100 hours") << qint64(360000LL * kUnitsPerSecond) << "clip_100-00-00";
    // One unit short of 10 s truncates to 09; it does not round up.
    QTest::newRow("just under 10 s") << qint64(10 * kUnitsPerSecond - 1) << "clip_00-00-09";
    QTest::newRow("zero") << qint64(0) << "clip_00-00-00";
}

void TestSnapshotFiles::snapshotStems() {
    QFETCH(qint64, tim);
    QFETCH(QString, stem);
    QCOMPARE(snapshotStem(QStringLiteral("clip"), tim), stem);
}

void TestSnapshotFiles::writesJpegs_data() {
    QTest::addColumn<QString>("fileDirBelowRoot");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("existing folder reused") << "media/" << true;
    QTest::newRow("folder created") << "media/" << false;
    QTest::newRow("missing parents created") << "a/b/c/" << false;
}

// Two pictures with one stem (as within one second) leave one JPEG holding
// the second picture, and nothing else.
void TestSnapshotFiles::writesJpegs() {
    QFETCH(QString, fileDirBelowRoot);
    QFETCH(bool, folderExists);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString fileDir = root.filePath(fileDirBelowRoot);
    // Only the "existing folder reused" row creates _SNAP beforehand; the other rows leave
    // creating it, and any parents, to savePicture.
    if (folderExists)
        QVERIFY(QDir().mkpath(fileDir + QStringLiteral("_SNAP")));

    const SaveResult first = savePicture(filled(Qt::red), fileDir, PictureKind::Reduced,
                                         QStringLiteral("clip_00-00-01"));
    QVERIFY2(first.ok, qPrintable(first.error));
    // The second picture differs in both colour and size, so the reads below can tell which one
    // the file holds.
    const SaveResult second = savePicture(filled(Qt::blue, {80, 40}), fileDir, PictureKind::Reduced,
                                          QStringLiteral("clip_00-00-01"));
    QVERIFY2(second.ok, qPrintable(second.error));
    QVERIFY(second.error.isEmpty());
    QCOMPARE(second.path, fileDir + QStringLiteral("_SNAP/clip_00-00-01.jpg"));

    // Exactly one file may remain: the second save replaced the first, with no temporary or extra
    // file left over.
    QCOMPARE(filesBelow(root.path()),
             QStringList{fileDirBelowRoot + QStringLiteral("_SNAP/clip_00-00-01.jpg")});
    QImage read;
    QVERIFY(read.load(second.path, "JPG"));
    QCOMPARE(read.size(), QSize(80, 40));
    QVERIFY(near(read.pixelColor(40, 20), Qt::blue));
    // FF D8 is the JPEG start-of-image marker, so the bytes are JPEG whatever the file's
    // extension.
    QCOMPARE(test::readFile(second.path).left(2), QByteArray("\xFF\xD8"));
}

void TestSnapshotFiles::folderBlockedByFile() {
    QTemporaryDir root;
    const QString fileDir = root.path() + QLatin1Char('/');
    // A plain file named like the FullSize subfolder blocks creating the folder.
    QVERIFY(test::writeFile(fileDir + QStringLiteral("_GENSUN"), "not a folder"));

    const SaveResult saved =
        savePicture(filled(Qt::green), fileDir, PictureKind::FullSize, QStringLiteral("clip"));
    QVERIFY(!saved.ok);
    QVERIFY2(saved.error.contains(fileDir + QStringLiteral("_GENSUN")), qPrintable(saved.error));
    // The error must carry more than the path followed by an empty reason.
    QVERIFY(!saved.error.endsWith(QStringLiteral(": ")));
    // The blocking file stays alone and unchanged, and makePictureFolder fails the same way.
    QCOMPARE(filesBelow(root.path()), QStringList{QStringLiteral("_GENSUN")});
    QCOMPARE(test::readFile(fileDir + QStringLiteral("_GENSUN")), QByteArray("not a folder"));
    QVERIFY(!makePictureFolder(fileDir, PictureKind::FullSize).ok);
}

// Folder permissions do not hold for root: run as root, this case runs
// again in a child of this program as nobody and passes when the child does.
void TestSnapshotFiles::unwritableFolderLeavesNothing() {
    // Root ignores folder permissions, so the case is handed to a child process running as nobody.
    if (::geteuid() == 0) {
        QString output;
        QVERIFY2(test::runCaseAsNobody(QStringLiteral("unwritableFolderLeavesNothing"), &output),
                 qPrintable(output));
        // A PASS line for this very case is required in the child's output, not just a successful
        // run.
        QVERIFY2(output.contains(
                     QStringLiteral("PASS   : TestSnapshotFiles::unwritableFolderLeavesNothing()")),
                 qPrintable(output));
        return;
    }
    QTemporaryDir root;
    const QString fileDir = root.path() + QLatin1Char('/');
    const QString folder = fileDir + QStringLiteral("_CHAP");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(test::writeFile(folder + QStringLiteral("/old.jpg"), "old"));
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // created or replaced in it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const SaveResult saved =
        savePicture(filled(Qt::green), fileDir, PictureKind::Chapter, QStringLiteral("old"));
    // Write permission is restored before any check, so that a failing QVERIFY still lets
    // QTemporaryDir remove the folder.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved.ok);
    QVERIFY2(saved.error.contains(folder + QStringLiteral("/old.jpg")), qPrintable(saved.error));
    // The stem "old" targets the existing old.jpg, which must survive with its bytes intact.
    QCOMPARE(filesBelow(root.path()), QStringList{QStringLiteral("_CHAP/old.jpg")});
    QCOMPARE(test::readFile(folder + QStringLiteral("/old.jpg")), QByteArray("old"));
}

void TestSnapshotFiles::failingWrite_data() {
    // The size of the room, the bytes per write call, and the errno are handed to writeWithRoom in
    // place of real writes.
    QTest::addColumn<qsizetype>("room"); // -1: all of it
    QTest::addColumn<qsizetype>("chunk");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no room") << qsizetype(0) << qsizetype(1 << 20) << ENOSPC << false << false;
    QTest::newRow("room for 100 bytes")
        << qsizetype(100) << qsizetype(1 << 20) << ENOSPC << false << false;
    QTest::newRow("short counts, then full")
        << qsizetype(300) << qsizetype(7) << ENOSPC << false << false;
    // The injected write reports a count of 0 with no errno, and this must still count as a
    // failure.
    QTest::newRow("a count of 0") << qsizetype(50) << qsizetype(1 << 20) << 0 << false << false;
    QTest::newRow("I/O error") << qsizetype(10) << qsizetype(1 << 20) << EIO << false << false;
    QTest::newRow("full over an older picture")
        << qsizetype(100) << qsizetype(1 << 20) << ENOSPC << true << false;
    // Writes only ever accept 5 bytes at a time but never run out of room, so the save must
    // succeed by carrying on after short counts.
    QTest::newRow("short counts to the end")
        << qsizetype(-1) << qsizetype(5) << ENOSPC << false << true;
}

// A write that fails part way leaves no picture (or the older one, whole)
// under the final name, no temporary file, and says so with the path.
void TestSnapshotFiles::failingWrite() {
    QFETCH(qsizetype, room);
    QFETCH(qsizetype, chunk);
    QFETCH(int, error);
    QFETCH(bool, oldFile);
    QFETCH(bool, saved);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString fileDir = root.path() + QLatin1Char('/');
    const QString path = fileDir + QStringLiteral("_SNAP/b_00-00-01.jpg");
    if (oldFile) {
        QVERIFY(QDir().mkpath(fileDir + QStringLiteral("_SNAP")));
        QVERIFY(test::writeFile(path, "older picture"));
    }

    const SaveResult result = savePicture(filled(Qt::red, {320, 240}), fileDir,
                                          PictureKind::Reduced, QStringLiteral("b_00-00-01"),
                                          writeWithRoom(room < 0 ? (1 << 30) : room, chunk, error));
    QCOMPARE(result.ok, saved);
    QCOMPARE(result.path, path);
    // An error text is present exactly when the save failed.
    QCOMPARE(result.error.isEmpty(), saved);
    if (!saved) {
        QVERIFY2(result.error.contains(path), qPrintable(result.error));
        QVERIFY2(result.error.contains(QStringLiteral("を書き込めません")),
                 qPrintable(result.error));
    }
    // A file remains under the final name only if this save succeeded or an older picture was
    // there before.
    const bool pictureThere = saved || oldFile;
    QCOMPARE(filesBelow(root.path()),
             pictureThere ? QStringList{QStringLiteral("_SNAP/b_00-00-01.jpg")} : QStringList{});
    // A failed save over an older picture must leave the older bytes whole, not truncated or
    // half-replaced.
    if (oldFile && !saved)
        QCOMPARE(test::readFile(path), QByteArray("older picture"));
    QImage read;
    if (saved) {
        QVERIFY(read.load(path, "JPG"));
        QVERIFY(near(read.pixelColor(160, 120), Qt::red));
    }
}

void TestSnapshotFiles::fullDiskLeavesNoPicture_data() {
    QTest::addColumn<bool>("noise");
    // A one-colour picture encodes to a few kilobytes, less than a file's
    // write buffer: only the final flush meets the full disk.
    QTest::newRow("small picture") << false;
    QTest::newRow("large picture") << true;
}

// On a file system with no room left the picture is not reported as saved,
// and neither an empty or partial file nor a temporary one is left.
void TestSnapshotFiles::fullDiskLeavesNoPicture() {
    QFETCH(bool, noise);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray mountPoint = QFile::encodeName(root.path());
    // Mounts a 64 KiB tmpfs over the temporary folder; without root or CAP_SYS_ADMIN the mount
    // fails and the case is skipped.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a 64 KiB tmpfs (needs root or "
                                        "CAP_SYS_ADMIN): %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // The mount is detached on every way out, including failed checks, so QTemporaryDir removes
    // the underlying folder afterwards.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    const QString fileDir = root.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(fileDir + QStringLiteral("_SNAP")));
    {
        // Writes and flushes 512-byte blocks until one falls short, leaving the file system full
        // before the picture is saved.
        QFile filler(fileDir + QStringLiteral("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QImage picture = filled(Qt::blue, {500, 320});
    // Varying every pixel makes the JPEG too large to fit in the write buffer, so writes fail
    // before the final flush.
    if (noise) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    }

    const SaveResult result =
        savePicture(picture, fileDir, PictureKind::Reduced, QStringLiteral("b_00-00-01"));
    QVERIFY2(!result.ok, "a picture on a full disk was reported as saved");
    QVERIFY2(result.error.contains(result.path), qPrintable(result.error));
    // Only the filler may remain: no empty, partial or temporary picture file.
    QCOMPARE(filesBelow(root.path()), QStringList{QStringLiteral("filler")});
}

QTEST_GUILESS_MAIN(TestSnapshotFiles)
#include "tst_snapshotfiles.moc"
