/*
 * End-to-end tests that start the built player binary in a `PlayerSandbox` and drive it with
 * signals, file-permission tricks, other user IDs and xdotool keys. They check that it saves its
 * playlist and settings files, or keeps a single player, under each condition. Each slot builds
 * its own sandbox. `init` waits until no player window is left from the previous slot. The clips
 * made once in `initTestCase` are shared by all slots through `clip()`.
 */
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo::test;

namespace {

// Milliseconds allowed for a start, a window, a picture or an exit in most waits.
constexpr int kStartMs = 30000;
// Starts launched after the first one in the burst test, so 31 files take part.
constexpr int kBurstStarts = 30;
constexpr int kBurstSpacingMs = 50;

// Builds the expected playlist file: each path as UTF-8 followed by CRLF, including after the last
// entry, so an empty list gives an empty array.
QByteArray listOf(const QStringList& paths) {
    QByteArray out;
    for (const QString& p : paths)
        out += p.toUtf8() + "\r\n";
    return out;
}

// Counts processes not yet finished; the bool comparison adds 0 or 1 per process.
int runningCount(const QList<QProcess*>& processes) {
    int n = 0;
    for (QProcess* p : processes)
        n += p->state() != QProcess::NotRunning;
    return n;
}

// True only when chown returns 0; used to hand test folders to the unprivileged user.
bool setOwner(const QString& path, uid_t uid, gid_t gid) {
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

// The real binary under bursts of starts, failing saves, bad stored
// settings, termination signals and a read-only program folder.
class HardeningE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void burstOfStartsLosesNoFile();
    void playerKeptOpenTakesTheFile();
    void hugeStoredSizesStartAndSaveSaneValues();
    void terminationSignalsSave_data();
    void terminationSignalsSave();
    void readOnlyProgramFolderSavesUnderConfigHome();
    void takenRuntimeFolderKeepsOnePlayer();

private:
    // Path of a generated clip inside the shared media folder.
    QString clip(const QString& name) const { return m_media.filePath(name); }
    // Holds the clips made in `initTestCase` for the whole run.
    QTemporaryDir m_media;
};

void HardeningE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 4));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 4));
}

void HardeningE2E::init() {
    // A player from the previous slot may still be closing, so its window must be gone first.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void HardeningE2E::burstOfStartsLosesNoFile() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QStringList files;
    // Index 0 is the first start and 1..30 the burst. The copy is guarded because `QFile::copy`
    // does not overwrite an existing destination.
    for (int i = 0; i <= kBurstStarts; ++i) {
        // Zero-padded names, e.g. i = 7 gives "burst-07.mp4", so names sort in start order.
        files.append(clip(QStringLiteral("burst-%1.mp4").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(QFile::exists(files.last()) || QFile::copy(clip("red.mp4"), files.last()));
    }
    QProcess* first = box.start({files.first()});
    QVERIFY(!waitForWindow().isEmpty());

    // As a file manager opening several files at once.
    QList<QProcess*> processes{first};
    for (int i = 1; i <= kBurstStarts; ++i) {
        processes.append(box.start({files[i]}));
        QTest::qWait(kBurstSpacingMs);
    }
    // Every start but one must end; the expected survivor is the last start, which holds the last
    // file.
    QTRY_COMPARE_WITH_TIMEOUT(runningCount(processes), 1, 120000);
    QCOMPARE(processes.last()->state(), QProcess::Running);
    // Every earlier start must have exited normally with code 0, not crashed or been killed.
    for (QProcess* p : processes.mid(0, processes.size() - 1)) {
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    PlayerSandbox::closeWindow(window);
    QVERIFY(processes.last()->waitForFinished(kStartMs));
    // All 31 paths must be saved in the order they were started, none lost.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), listOf(files));
}

void HardeningE2E::playerKeptOpenTakesTheFile() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* first = box.start({clip("red.mp4")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());

    // The playlist file cannot be written: a folder stands in its place.
    const QString listPath = box.folder() + "/listdata.txt";
    // Creating a folder at the playlist path makes saving it fail, which should raise a message
    // box on close.
    QVERIFY(QDir().mkdir(listPath));
    PlayerSandbox::closeWindow(window);
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, kStartMs);

    // A second start with a file must end with code 0, leaving the first player's window as the
    // only one.
    QCOMPARE(box.runToEnd({clip("blue.mp4")}, 60000), 0);
    QCOMPARE(PlayerSandbox::playerWindows(), QStringList{window});
    QCOMPARE(first->state(), QProcess::Running);

    // The user mends the folder, keeps the window open (No), and closes.
    QVERIFY(QDir().rmdir(listPath));
    const QString question = messageBoxes().value(0);
    // Escape answers the question the way that keeps the window open, so the first player must
    // still run.
    QProcess::execute("xdotool", {"windowactivate", "--sync", question, "key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes().isEmpty(), kStartMs);
    QCOMPARE(first->state(), QProcess::Running);
    PlayerSandbox::closeWindow(window);
    QVERIFY(first->waitForFinished(kStartMs));
    QCOMPARE(first->exitCode(), 0);
    // The final save holds both the first clip and the one passed by the second start.
    QCOMPARE(readFile(listPath), listOf({clip("red.mp4"), clip("blue.mp4")}));
}

void HardeningE2E::hugeStoredSizesStartAndSaveSaneValues() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // Oversized and non-numeric stored values that the player must replace before saving.
    QVERIFY(writeFile(box.folder() + "/velumo.ini",
                      "[form]\nwidth=32767\nheight=32767\n[syuku]\nhaba=20\ntaka=99999999\n"
                      "[onryo]\nsingl=nan\n"));
    QProcess* player = box.start({clip("red.mp4")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    const QRect client = PlayerSandbox::windowGeometry(window);
    // The restored window must fit a 1920x1080 screen; the failure message shows the actual size.
    QVERIFY2(client.width() <= 1920 && client.height() <= 1080,
             qPrintable(QString("%1x%2").arg(client.width()).arg(client.height())));
    // The crash seen with such sizes came while playing, seconds after start.
    QTest::qWait(8000);
    QCOMPARE(player->state(), QProcess::Running);
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);

    const QByteArray ini = readFile(box.folder() + "/velumo.ini");
    // The saved settings file must hold the replaced values checked here.
    QVERIFY2(ini.contains("haba=50\n") && ini.contains("taka=1000\n") &&
                 ini.contains("singl=0.5\n"),
             ini.constData());
    // Reads the value after the key up to the newline, e.g. "width=1280\n" gives 1280.
    const int width = ini.mid(ini.indexOf("width=") + 6).split('\n').first().toInt();
    const int height = ini.mid(ini.indexOf("height=") + 7).split('\n').first().toInt();
    QVERIFY2(width > 0 && width <= 1920 && height > 0 && height <= 1080, ini.constData());
}

void HardeningE2E::terminationSignalsSave_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void HardeningE2E::terminationSignalsSave() {
    QFETCH(int, signalNumber);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({clip("red.mp4")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    // Sends the signal straight to the player's process ID; it must still exit normally with code
    // 0 and save.
    QCOMPARE(::kill(static_cast<pid_t>(player->processId()), signalNumber), 0);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), listOf({clip("red.mp4")}));
    // Settings were written too, not only the list.
    QVERIFY(readFile(box.folder() + "/velumo.ini").startsWith("[form]\n"));
}

void HardeningE2E::readOnlyProgramFolderSavesUnderConfigHome() {
    if (::geteuid() != 0)
        QSKIP("needs root: runs the player as nobody (setpriv) beside root-owned files");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");
    const uid_t nobody = 65534;
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // Others get read and search access so the unprivileged user can reach files inside the
    // sandbox.
    QVERIFY(QFile::setPermissions(box.folder(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    // The program folder and both files belong to root and cannot be written.
    const QString program = box.folder() + "/opt";
    QVERIFY(QDir().mkdir(program));
    QVERIFY(box.moveProgramTo(program));
    const QByteArray ini("; shipped\n[sokudo]\nstep=5\n");
    // A clip nobody can read, so that the list's entry plays.
    QVERIFY(QFile::copy(clip("red.mp4"), program + "/clip.mp4"));
    const QByteArray list = (program + "/clip.mp4\r\n").toUtf8();
    QVERIFY(writeFile(program + "/velumo.ini", ini));
    QVERIFY(writeFile(program + "/listdata.txt", list));
    for (const QString& f :
         {program, program + "/velumo", program + "/velumo.ini", program + "/listdata.txt"}) {
        // Root-owned files get 0644 and the folder and binary get 0755, so the unprivileged user
        // can read and run but never write them.
        const mode_t mode = f.endsWith(".ini") || f.endsWith(".txt") ? 0644 : 0755;
        QCOMPARE(::chmod(QFile::encodeName(f).constData(), mode), 0);
    }
    // nobody's own home, config and runtime folders.
    const QString home = box.folder() + "/home";
    const QString runtime = box.folder() + "/run-nobody";
    QVERIFY(QDir().mkdir(home) && QDir().mkdir(runtime));
    // A private runtime folder owned by the unprivileged user, as a session would provide.
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    QVERIFY(setOwner(home, nobody, nobody) && setOwner(runtime, nobody, nobody));
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", runtime);

    // setpriv runs the player as uid and gid 65534 with no supplementary groups.
    QProcess* player =
        box.startThrough({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, {}, env);
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    // No message box means no save or read error was shown during start.
    QVERIFY(messageBoxes().isEmpty());
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(player->exitCode(), 0);

    // The shipped files stay byte for byte as written.
    QCOMPARE(readFile(program + "/velumo.ini"), ini);
    QCOMPARE(readFile(program + "/listdata.txt"), list);
    const QByteArray saved = readFile(home + "/config/velumo/velumo.ini");
    // The saved copy keeps the shipped lines first and appends the player's own section after
    // them.
    QVERIFY2(saved.startsWith("; shipped\n[sokudo]\nstep=5\n[form]\n"), saved.constData());
    QCOMPARE(readFile(home + "/config/velumo/listdata.txt"), list);
}

// Without XDG_RUNTIME_DIR, and with the usual stand-in (TMPDIR/runtime-USER)
// made beforehand by another user, starts still find the running player:
// one without a file raises it, one with a file takes over.
void HardeningE2E::takenRuntimeFolderKeepsOnePlayer() {
    if (::geteuid() != 0)
        QSKIP("needs root: runs the player as nobody (setpriv) beside a folder of root's");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is not installed");
    const uid_t nobody = 65534;
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(QFile::setPermissions(box.folder(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    // A copy readable by the unprivileged user, placed inside the sandbox it can reach.
    const QString red = box.folder() + "/red.mp4";
    QVERIFY(QFile::copy(clip("red.mp4"), red));
    QCOMPARE(::chmod(QFile::encodeName(red).constData(), 0644), 0);
    const QString home = box.folder() + "/home";
    QVERIFY(QDir().mkdir(home) && setOwner(home, nobody, nobody));
    // The temporary folder holds a runtime folder for nobody that root made.
    const QString tmp = box.folder() + "/tmp";
    const QString taken = tmp + "/runtime-nobody";
    QVERIFY(QDir().mkpath(taken));
    // Mode 01777 makes the folder world-writable and sticky, like a system temporary folder.
    QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    // Root owns this folder with 0700, so the unprivileged user can neither enter nor replace it.
    QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
    QProcessEnvironment env;
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("TMPDIR", tmp);
    // `env -u` drops both variables before the player starts, so it cannot take a runtime or cache
    // folder from them.
    const QStringList asNobody{"setpriv",
                               "--reuid=65534",
                               "--regid=65534",
                               "--clear-groups",
                               "env",
                               "-u",
                               "XDG_RUNTIME_DIR",
                               "-u",
                               "XDG_CACHE_HOME"};

    QProcess* first = box.startThrough(asNobody, {}, env);
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());

    // A start without a file must end on its own and leave the first window as the only one.
    QProcess* raise = box.startThrough(asNobody, {}, env);
    QVERIFY2(raise->waitForFinished(kStartMs), "a second start without a file kept running");
    QCOMPARE(raise->exitStatus(), QProcess::NormalExit);
    QCOMPARE(raise->exitCode(), 0);
    QCOMPARE(PlayerSandbox::playerWindows(), QStringList{window});
    QCOMPARE(first->state(), QProcess::Running);

    // A start with a file must make the first player exit with code 0 and show the file in a new
    // window.
    QProcess* takeOver = box.startThrough(asNobody, {red}, env);
    QVERIFY(first->waitForFinished(kStartMs));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    const QString second = waitForWindow();
    QVERIFY(!second.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(second)), kStartMs);
    QCOMPARE(takeOver->state(), QProcess::Running);

    // The lock lives in a private folder of nobody's under the cache home;
    // root's folder is left as it was.
    QVERIFY(QDir(taken).isEmpty());
    const QFileInfoList own =
        QDir(home + "/.cache/velumo").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().ownerId(), nobody);
    // Masking with 0x0077 keeps the group and other bits, which must all be clear.
    QCOMPARE(own.first().permissions() & 0x0077, QFile::Permissions());
    QVERIFY(QFileInfo::exists(own.first().filePath() + "/MyUniqueAppMutex_Velumo"));

    PlayerSandbox::closeWindow(second);
    QVERIFY(takeOver->waitForFinished(kStartMs));
    QCOMPARE(takeOver->exitCode(), 0);
    // Saving goes to the config folder set in the environment.
    QCOMPARE(readFile(home + "/config/velumo/listdata.txt"), listOf({red}));
}

// Generates `main`, which creates the application and runs every slot of `HardeningE2E`.
QTEST_MAIN(HardeningE2E)
#include "tst_e2e_hardening.moc"
