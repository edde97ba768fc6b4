/*
 * Tests for choosing where the settings file and the play list live, and for clearing temporary
 * files left by interrupted saves. chooseFileLocations takes the executable path, a config home
 * and, optionally, a writability check. Most tests pass a lambda that answers writable or
 * read-only and records which folder it was asked about. The files go beside the executable when
 * that folder may keep them; otherwise they go to config/velumo, which is created private and
 * first filled with copies of files found beside the executable. Other tests cover
 * isSystemProgramDir, mayKeepFilesIn, removeStaleTemporaryFiles and how defaultConfigHome reads
 * XDG_CONFIG_HOME, each inside a QTemporaryDir that is removed afterwards.
 */
#include "TestUtil.h"
#include "app/FileLocation.h"
#include "platform/files/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace velumo;

namespace {

// Creates an empty file at path, or truncates an existing one. Returns true when the file could be
// opened for writing; QFile closes it when the function returns.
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
    void systemProgramDir_data();
    void systemProgramDir();
    void installedProgramUsesTheConfigFolderEvenAsRoot();
    void programUnderOptKeepsFilesBesideItWhenWritable();
    void defaultConfigHome_data();
    void defaultConfigHome();
};

// Each row gives the executable name, the answer of the injected writability check, files placed
// beside the executable beforehand, whether the files are expected beside it, and the expected
// settings file name. The rows show that the settings name follows the executable only when the
// files stay beside it: a read-only "player" still gets velumo.ini in the config folder, and files
// already present beside a read-only executable do not keep the choice there.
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
    // "velumo.app.run" gives "velumo.app.ini": only the text after the last dot is replaced, so
    // earlier dots stay part of the name.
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

    // asked records every folder passed to the check. The comparison after the call requires
    // exactly one query, and it must be for the executable's own folder.
    QStringList asked;
    const FileLocations loc =
        chooseFileLocations(bin + u'/' + exeName, config, [&](const QString& dir) {
            asked.append(dir);
            return writable;
        });
    QCOMPARE(asked, QStringList{bin});
    // The expected folder is bin when the check says writable, else config/velumo, the same for
    // both files.
    const QString folder = beside ? bin : config + QStringLiteral("/velumo");
    QCOMPARE(loc.iniPath, folder + u'/' + iniName);
    QCOMPARE(loc.listPath, folder + QStringLiteral("/listdata.txt"));
    // The config folder may exist only when the files go there; a writable run must not create it
    // as a side effect.
    QCOMPARE(QFileInfo(config).exists(), !beside);
}

// Files beside a read-only executable are copied into the config folder on the first choice, byte
// for byte. The copied list must not be readable by group or others, even though the source file
// was made with default permissions.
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
    // The second call must not copy again: the changed list content "/b.mp4" survives, so the copy
    // happens only while the own file is still missing.
    const FileLocations again = chooseFileLocations(exe, config, readOnly);
    QCOMPARE(again.listPath, loc.listPath);
    QCOMPARE(test::readFile(again.listPath), QByteArray("/b.mp4\r\n"));
}

// Fills a folder with stale temporary names, user files that merely look similar, and special
// cases. removeStaleTemporaryFiles must delete exactly the stale ones.
void TestFileLocation::staleTemporaryFilesAreRemoved() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const FileLocations files{root.filePath("velumo.ini"), root.filePath("listdata.txt")};
    // startedAt stands for the start of the process. Files dated 60 seconds earlier count as left
    // over, while one dated a second later may belong to a save still running in this process.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const QDateTime earlier = startedAt.addSecs(-60);
    const auto make = [&](const QString& name, const QDateTime& changed) {
        QFile f(root.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && f.flush() &&
               f.setFileTime(changed, QFileDevice::FileModificationTime);
    };
    // Two stale names with different suffixes. The count returned by the first removal must equal
    // their number, 2.
    const QStringList stale{temporaryFileName("velumo.ini", "aB3xQz"),
                            temporaryFileName("listdata.txt", "000000")};
    // The user's own files, whatever their names look like.
    const QStringList users{"velumo.ini",          "listdata.txt",
                            "listdata.txt.backup", "velumo.ini.backup",
                            "listdata.txt.before", "velumo.ini.latest",
                            "velumo.ini.aB3xQz",   "listdata.txt.Zz9Yy8",
                            ".velumo.ini.aB3xQz",  "other.ini.velumo-save-aB3xQz"};
    for (const QString& name : stale + users)
        QVERIFY2(make(name, earlier), qPrintable(name));
    // Made during this run: a save of this process may be writing it.
    const QString fresh = temporaryFileName("listdata.txt", "Fresh1");
    QVERIFY(make(fresh, startedAt.addSecs(1)));
    // Of another user.
    const QString foreign = temporaryFileName("listdata.txt", "Other1");
    QVERIFY(make(foreign, earlier));
    // Changing the owner needs privilege, so the result is recorded. The file is added to the
    // expected survivors only when the change succeeded.
    const bool chowned =
        ::chown(QFile::encodeName(root.filePath(foreign)).constData(), 12345, 12345) == 0;
    // A folder, a link and a file with a second name under the pattern.
    QVERIFY(QDir().mkdir(root.filePath(temporaryFileName("velumo.ini", "Folder"))));
    QVERIFY(QFile::link(root.filePath("velumo.ini"),
                        root.filePath(temporaryFileName("velumo.ini", "Link12"))));
    QVERIFY(::link(QFile::encodeName(root.filePath("listdata.txt.backup")).constData(),
                   QFile::encodeName(root.filePath(temporaryFileName("listdata.txt", "Hard12")))
                       .constData()) == 0);

    // The return value is the number of files removed, which must match only the stale list.
    QCOMPARE(removeStaleTemporaryFiles(files, startedAt), int(stale.size()));
    for (const QString& name : stale)
        QVERIFY2(!QFileInfo::exists(root.filePath(name)), qPrintable(name));
    QStringList kept = users + QStringList{fresh, temporaryFileName("velumo.ini", "Folder"),
                                           temporaryFileName("velumo.ini", "Link12"),
                                           temporaryFileName("listdata.txt", "Hard12")};
    if (chowned)
        kept.append(foreign);
    // A link counts as present through isSymLink even if exists(), which follows the link, were to
    // report false.
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(root.filePath(name)) ||
                     QFileInfo(root.filePath(name)).isSymLink(),
                 qPrintable(name));
    // A second pass finds nothing left and returns 0, so running the cleanup again at each start
    // does no harm.
    QCOMPARE(removeStaleTemporaryFiles(files, startedAt), 0);
}

// A config home missing several levels deep is created. The velumo folder inside it must grant
// read, write and search to its owner and nothing to group or others.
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

    // Once a settings file exists in the config folder, a second choice keeps pointing at it and
    // leaves it in place.
    QVERIFY(touch(loc.iniPath));
    const FileLocations again = chooseFileLocations(root.filePath(QStringLiteral("velumo")), config,
                                                    [](const QString&) { return false; });
    QCOMPARE(again.iniPath, loc.iniPath);
    QVERIFY(QFileInfo::exists(loc.iniPath));
}

// Without an injected check, the real isDirWritable is used. It is true for the existing temporary
// folder and false for a missing one, so the files stay beside an executable in a writable,
// non-system folder.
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

// Rows for isSystemProgramDir. /usr, /bin, /sbin and anything below them count as system folders.
// The path is normalised first, so a trailing slash or ".." is resolved before matching, and a
// prefix must end at a separator, which is why "/usrlocal" and "/optical" do not match. /opt,
// /snap, /tmp and "/" are not system folders and are left to the writability test.
void TestFileLocation::systemProgramDir_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/usr") << "/usr" << true;
    QTest::newRow("/bin") << "/bin" << true;
    QTest::newRow("/sbin") << "/sbin" << true;
    QTest::newRow("/opt/velumo/bin: by writability") << "/opt/velumo/bin" << false;
    QTest::newRow("/snap/velumo/1/bin: by writability") << "/snap/velumo/1/bin" << false;
    QTest::newRow("/sbin/tools") << "/sbin/tools" << true;
    QTest::newRow("trailing slash") << "/usr/bin/" << true;
    QTest::newRow("dot-dot into /usr") << "/tmp/../usr/lib" << true;
    QTest::newRow("dot-dot out of /usr") << "/usr/../tmp" << false;
    QTest::newRow("name starting with usr") << "/usrlocal/bin" << false;
    QTest::newRow("name starting with opt") << "/optical/bin" << false;
    QTest::newRow("home build folder") << "/home/user/velumo/build-run" << false;
    QTest::newRow("work build folder") << "/work/velumo/build" << false;
    QTest::newRow("tmp") << "/tmp" << false;
    QTest::newRow("root") << "/" << false;
}

// For every system folder, mayKeepFilesIn must also refuse, whatever the folder's permissions.
void TestFileLocation::systemProgramDir() {
    QFETCH(QString, dir);
    QFETCH(bool, system);
    QCOMPARE(isSystemProgramDir(dir), system);
    if (system)
        QVERIFY(!mayKeepFilesIn(dir));
}

// An installed program keeps the user's files in the config folder whoever
// runs it; root may write to /usr/bin but must not leave files there. A
// folder linked to a system folder counts as that folder, and a build folder
// keeps the files beside the program.
void TestFileLocation::installedProgramUsesTheConfigFolderEvenAsRoot() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("config"));
    const QString own = config + QStringLiteral("/velumo");

    // /usr/bin/velumo uses the config folder even when running as root, who could write /usr/bin.
    const FileLocations installed = chooseFileLocations(QStringLiteral("/usr/bin/velumo"), config);
    QCOMPARE(installed.iniPath, own + QStringLiteral("/velumo.ini"));
    QCOMPARE(installed.listPath, own + QStringLiteral("/listdata.txt"));

    const QString linked = root.filePath(QStringLiteral("linked"));
    // The link is resolved, so a folder reached through it is judged as /usr/bin.
    QVERIFY(QFile::link(QStringLiteral("/usr/bin"), linked));
    QVERIFY(isSystemProgramDir(linked));
    QCOMPARE(chooseFileLocations(linked + QStringLiteral("/velumo"), config).listPath,
             own + QStringLiteral("/listdata.txt"));

    // A writable folder outside the system prefixes keeps the files beside the program when no
    // check is injected.
    const QString build = root.filePath(QStringLiteral("build-run"));
    QVERIFY(QDir().mkpath(build));
    QVERIFY(mayKeepFilesIn(build));
    QCOMPARE(chooseFileLocations(build + QStringLiteral("/velumo"), config).listPath,
             build + QStringLiteral("/listdata.txt"));
}

// A copy under /opt that the user may write (their own unpacked copy) keeps
// its files beside it at every start; one the user cannot write keeps them
// in the config folder.
void TestFileLocation::programUnderOptKeepsFilesBesideItWhenWritable() {
    // Skipped unless /opt is writable, usually only for root, since the copy must really live
    // under /opt.
    if (!isDirWritable(QStringLiteral("/opt")))
        QSKIP("needs a writable /opt to place a copy there");
    QTemporaryDir copy(QStringLiteral("/opt/velumo-test-XXXXXX"));
    QVERIFY(copy.isValid());
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("config"));
    const QString exe = copy.filePath(QStringLiteral("velumo"));
    QVERIFY(test::writeFile(copy.filePath("listdata.txt"), "/a.mp4\r\n"));

    QVERIFY(mayKeepFilesIn(copy.path()));
    // Two starts in a row: neither may move the files away from the copy.
    for (int start = 0; start < 2; ++start) {
        const FileLocations loc = chooseFileLocations(exe, config);
        QCOMPARE(loc.iniPath, copy.filePath(QStringLiteral("velumo.ini")));
        QCOMPARE(loc.listPath, copy.filePath(QStringLiteral("listdata.txt")));
    }
    // The config folder is never created while the copy keeps its files.
    QVERIFY(!QFileInfo::exists(config));

    // The same copy judged read-only moves to the config folder, which is seeded from the list
    // lying beside it.
    const FileLocations readOnly =
        chooseFileLocations(exe, config, [](const QString&) { return false; });
    QCOMPARE(readOnly.listPath, config + QStringLiteral("/velumo/listdata.txt"));
    QCOMPARE(test::readFile(readOnly.listPath), QByteArray("/a.mp4\r\n"));
}

// Rows: an unset, empty or relative XDG_CONFIG_HOME falls back to the home folder's .config, while
// an absolute value is used as given with a trailing slash dropped.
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
    // The old value and whether it was set are saved first. The variable is restored before
    // QCOMPARE, which returns early on failure, so a failing row cannot leave a changed
    // environment for later rows.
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
