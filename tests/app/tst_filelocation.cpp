#include "FileLocation.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velumo;

namespace {

bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

class TestFileLocation : public QObject {
    Q_OBJECT
private slots:
    void choose_data();
    void choose();
    void readOnlyFolderSeedsTheConfigFolder();
    void staleTemporaryFilesAreRemoved();
    void configFolderCreatedPrivate();
    void realWritableTest();
    void defaultConfigHome_data();
    void defaultConfigHome();
};

void TestFileLocation::choose_data() {
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QStringList>("present"); // files made beside the executable
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("iniName");

    QTest::newRow("writable, no extension")
        << "velumo" << true << QStringList() << true << "velumo.ini";
    QTest::newRow("writable, extension replaced")
        << "velumo.bin" << true << QStringList() << true << "velumo.ini";
    QTest::newRow("only last extension replaced")
        << "velumo.app.run" << true << QStringList() << true << "velumo.app.ini";
    QTest::newRow("other name") << "player" << true << QStringList() << true << "player.ini";
    QTest::newRow("read-only, nothing there")
        << "velumo" << false << QStringList() << false << "velumo.ini";
    QTest::newRow("read-only, other name")
        << "player" << false << QStringList() << false << "velumo.ini";
    QTest::newRow("read-only, holds both")
        << "velumo" << false << QStringList{"velumo.ini", "listdata.txt"} << false << "velumo.ini";
    QTest::newRow("read-only, holds settings")
        << "velumo" << false << QStringList{"velumo.ini"} << false << "velumo.ini";
    QTest::newRow("read-only, holds list")
        << "velumo" << false << QStringList{"listdata.txt"} << false << "velumo.ini";
    QTest::newRow("read-only, holds other program's settings")
        << "velumo" << false << QStringList{"player.ini"} << false << "velumo.ini";
}

void TestFileLocation::choose() {
    QFETCH(QString, exeName);
    QFETCH(bool, writable);
    QFETCH(QStringList, present);
    QFETCH(bool, beside);
    QFETCH(QString, iniName);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString config = root.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(bin));
    for (const QString& name : present)
        QVERIFY(touch(bin + u'/' + name));

    QStringList asked;
    const FileLocations loc =
        chooseFileLocations(bin + u'/' + exeName, config, [&](const QString& dir) {
            asked.append(dir);
            return writable;
        });
    QCOMPARE(asked, QStringList{bin});
    const QString folder = beside ? bin : config + QStringLiteral("/velumo");
    QCOMPARE(loc.iniPath, folder + u'/' + iniName);
    QCOMPARE(loc.listPath, folder + QStringLiteral("/listdata.txt"));
    QCOMPARE(QFileInfo(config).exists(), !beside);
}

void TestFileLocation::readOnlyFolderSeedsTheConfigFolder() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString exe = root.filePath(QStringLiteral("velumo"));
    const QString config = root.filePath(QStringLiteral("config"));
    QVERIFY(test::writeFile(root.filePath("velumo.ini"), "[sokudo]\nstep=5\n"));
    QVERIFY(test::writeFile(root.filePath("listdata.txt"), "/a.mp4\r\n"));
    const auto readOnly = [](const QString&) { return false; };
    const FileLocations loc = chooseFileLocations(exe, config, readOnly);
    QCOMPARE(loc.iniPath, config + QStringLiteral("/velumo/velumo.ini"));
    QCOMPARE(test::readFile(loc.iniPath), QByteArray("[sokudo]\nstep=5\n"));
    QCOMPARE(test::readFile(loc.listPath), QByteArray("/a.mp4\r\n"));
    QCOMPARE(QFileInfo(loc.listPath).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    // Afterwards the own files are the ones read.
    QVERIFY(test::writeFile(loc.listPath, "/b.mp4\r\n"));
    const FileLocations again = chooseFileLocations(exe, config, readOnly);
    QCOMPARE(again.listPath, loc.listPath);
    QCOMPARE(test::readFile(again.listPath), QByteArray("/b.mp4\r\n"));
}

void TestFileLocation::staleTemporaryFilesAreRemoved() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const FileLocations files{root.filePath("velumo.ini"), root.filePath("listdata.txt")};
    const QStringList stale{"velumo.ini.aB3xQz", "listdata.txt.000000", "listdata.txt.Zz9Yy8"};
    const QStringList kept{"velumo.ini",       "listdata.txt",       "velumo.ini.bak",
                           "velumo.ini.aB3xQ", "velumo.ini.aB3xQz7", "velumo.ini.aB-xQz",
                           "other.ini.aB3xQz", "xvelumo.ini.aB3xQz"};
    for (const QString& name : stale + kept)
        QVERIFY(test::writeFile(root.filePath(name), "x"));
    QVERIFY(QDir().mkdir(root.filePath("velumo.ini.folder")));
    QVERIFY(QFile::link(root.filePath("velumo.ini"), root.filePath("velumo.ini.Link12")));

    QCOMPARE(removeStaleTemporaryFiles(files), int(stale.size()));
    for (const QString& name : stale)
        QVERIFY2(!QFileInfo::exists(root.filePath(name)), qPrintable(name));
    for (const QString& name : kept + QStringList{"velumo.ini.folder", "velumo.ini.Link12"})
        QVERIFY2(QFileInfo::exists(root.filePath(name)), qPrintable(name));
    QCOMPARE(removeStaleTemporaryFiles(files), 0);
}

void TestFileLocation::configFolderCreatedPrivate() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("deep/config"));
    const FileLocations loc = chooseFileLocations(root.filePath(QStringLiteral("velumo")), config,
                                                  [](const QString&) { return false; });
    const QFileInfo folder(config + QStringLiteral("/velumo"));
    QVERIFY(folder.isDir());
    QCOMPARE(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
             QFile::Permissions());
    QVERIFY(folder.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(loc.iniPath, folder.filePath() + QStringLiteral("/velumo.ini"));

    QVERIFY(touch(loc.iniPath));
    const FileLocations again = chooseFileLocations(root.filePath(QStringLiteral("velumo")), config,
                                                    [](const QString&) { return false; });
    QCOMPARE(again.iniPath, loc.iniPath);
    QVERIFY(QFileInfo::exists(loc.iniPath));
}

void TestFileLocation::realWritableTest() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(isDirWritable(root.path()));
    QVERIFY(!isDirWritable(root.filePath(QStringLiteral("missing"))));
    const FileLocations loc = chooseFileLocations(root.filePath(QStringLiteral("velumo")),
                                                  root.filePath(QStringLiteral("config")));
    QCOMPARE(loc.iniPath, root.filePath(QStringLiteral("velumo.ini")));
    QCOMPARE(loc.listPath, root.filePath(QStringLiteral("listdata.txt")));
}

void TestFileLocation::defaultConfigHome_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath() + QStringLiteral("/.config");
    QTest::newRow("unset") << false << QString() << home;
    QTest::newRow("empty") << true << QString() << home;
    QTest::newRow("relative") << true << "rel/config" << home;
    QTest::newRow("absolute") << true << "/tmp/xdg-config"
                              << "/tmp/xdg-config";
    QTest::newRow("absolute with slash") << true << "/tmp/xdg-config/"
                                         << "/tmp/xdg-config";
}

void TestFileLocation::defaultConfigHome() {
    QFETCH(bool, set);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    if (set)
        qputenv("XDG_CONFIG_HOME", xdg.toLocal8Bit());
    else
        qunsetenv("XDG_CONFIG_HOME");
    const QString result = velumo::defaultConfigHome();
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestFileLocation)
#include "tst_filelocation.moc"
