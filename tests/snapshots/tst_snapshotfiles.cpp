#include "TestUtil.h"
#include "playback/TimeText.h"
#include "snapshots/SnapshotFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace velumo;

namespace {

QImage filled(QColor colour, QSize size = {64, 48}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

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
};

void TestSnapshotFiles::namesAndPaths_data() {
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
    QCOMPARE(picturePath(QStringLiteral("/m/"), PictureKind(kind), QStringLiteral("clip_00-01-23")),
             path);
}

void TestSnapshotFiles::snapshotStems_data() {
    QTest::addColumn<qint64>("tim");
    QTest::addColumn<QString>("stem");
    QTest::newRow("1:02:05.4") << qint64(37254LL * kUnitsPerSecond / 10) << "clip_01-02-05";
    QTest::newRow("100 hours") << qint64(360000LL * kUnitsPerSecond) << "clip_100-00-00";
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
    if (folderExists)
        QVERIFY(QDir().mkpath(fileDir + QStringLiteral("_SNAP")));

    const SaveResult first = savePicture(filled(Qt::red), fileDir, PictureKind::Reduced,
                                         QStringLiteral("clip_00-00-01"));
    QVERIFY2(first.ok, qPrintable(first.error));
    const SaveResult second = savePicture(filled(Qt::blue, {80, 40}), fileDir, PictureKind::Reduced,
                                          QStringLiteral("clip_00-00-01"));
    QVERIFY2(second.ok, qPrintable(second.error));
    QVERIFY(second.error.isEmpty());
    QCOMPARE(second.path, fileDir + QStringLiteral("_SNAP/clip_00-00-01.jpg"));

    QCOMPARE(filesBelow(root.path()),
             QStringList{fileDirBelowRoot + QStringLiteral("_SNAP/clip_00-00-01.jpg")});
    QImage read;
    QVERIFY(read.load(second.path, "JPG"));
    QCOMPARE(read.size(), QSize(80, 40));
    QVERIFY(near(read.pixelColor(40, 20), Qt::blue));
    QCOMPARE(test::readFile(second.path).left(2), QByteArray("\xFF\xD8"));
}

void TestSnapshotFiles::folderBlockedByFile() {
    QTemporaryDir root;
    const QString fileDir = root.path() + QLatin1Char('/');
    QVERIFY(test::writeFile(fileDir + QStringLiteral("_GENSUN"), "not a folder"));

    const SaveResult saved =
        savePicture(filled(Qt::green), fileDir, PictureKind::FullSize, QStringLiteral("clip"));
    QVERIFY(!saved.ok);
    QVERIFY2(saved.error.contains(fileDir + QStringLiteral("_GENSUN")), qPrintable(saved.error));
    QVERIFY(!saved.error.endsWith(QStringLiteral(": ")));
    QCOMPARE(filesBelow(root.path()), QStringList{QStringLiteral("_GENSUN")});
    QCOMPARE(test::readFile(fileDir + QStringLiteral("_GENSUN")), QByteArray("not a folder"));
    QVERIFY(!makePictureFolder(fileDir, PictureKind::FullSize).ok);
}

void TestSnapshotFiles::unwritableFolderLeavesNothing() {
    if (::geteuid() == 0)
        QSKIP("permissions do not hold for root");
    QTemporaryDir root;
    const QString fileDir = root.path() + QLatin1Char('/');
    const QString folder = fileDir + QStringLiteral("_CHAP");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(test::writeFile(folder + QStringLiteral("/old.jpg"), "old"));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const SaveResult saved =
        savePicture(filled(Qt::green), fileDir, PictureKind::Chapter, QStringLiteral("old"));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved.ok);
    QVERIFY2(saved.error.contains(folder + QStringLiteral("/old.jpg")), qPrintable(saved.error));
    QCOMPARE(filesBelow(root.path()), QStringList{QStringLiteral("_CHAP/old.jpg")});
    QCOMPARE(test::readFile(folder + QStringLiteral("/old.jpg")), QByteArray("old"));
}

QTEST_GUILESS_MAIN(TestSnapshotFiles)
#include "tst_snapshotfiles.moc"
