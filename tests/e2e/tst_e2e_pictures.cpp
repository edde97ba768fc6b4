#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
// How long a close or a termination may take to save and end, and the
// margin a loaded test machine adds to it.
constexpr int kEndMs = 2000;
constexpr int kEndMarginMs = 3000;
// How long a later start's burst takes to settle before it asks for a close.
constexpr int kSettleMs = 1000;

QStringList continuousDialogs() {
    return visibleWindows(QStringLiteral("^Velumo 連続スナップショット$"));
}
QStringList chapterPanels() {
    return visibleWindows(QStringLiteral("^Velumo チャプターパネル"));
}

// Presses `button` (1 left, 3 right) at `point` of the screen, as a hand does.
bool clickAt(QPoint point, int button) {
    return xdotool({"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()),
                    "click", QString::number(button)}) &&
           xdotool({"mousemove", "0", "0"});
}

// The Snap and Chapt buttons: the control strip is the main window's bottom
// 50 rows; after a 2-pixel gap and the 55-wide Open/Ply panel come Snap and
// Chapt, 55 x 25 each, at the strip's top.
QPoint snapButton(const QRect& client) {
    return {client.x() + 57 + 27, client.bottom() - 49 + 12};
}
QPoint chapterButton(const QRect& client) {
    return {client.x() + 112 + 27, client.bottom() - 49 + 12};
}

// Files below `folder` (hidden ones too), by name.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// ffmpeg makes a clip of one colour, `seconds` long at one frame a second,
// without sound: long, yet quick to make.
bool makeLongClip(const QString& path, int seconds) {
    return runFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("color=c=red:s=160x120:r=1:d=%1").arg(seconds), "-c:v",
                      "libx264", "-g", "5", "-pix_fmt", "yuv420p", path},
                     120000);
}

} // namespace

// The real binary's pictures on a full disk, and its closes and
// terminations during a continuous run and with the chapter panel open.
class PicturesE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fullDiskSaysSoAndLeavesNoPicture_data();
    void fullDiskSaysSoAndLeavesNoPicture();
    void closeDuringRunEndsIt_data();
    void closeDuringRunEndsIt();
    void terminationAsksNothing_data();
    void terminationAsksNothing();

private:
    static QString waitForWindow();
    // Opens the continuous-snapshot dialog and starts a run at 10 s.
    static bool startContinuousRun(const QString& window);
    QString clip(const char* name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

void PicturesE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeLongClip(clip("long.mp4"), 3600));
    QVERIFY(makeLongClip(clip("short.mp4"), 60));
}

void PicturesE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

QString PicturesE2E::waitForWindow() {
    [] { QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs); }();
    const QStringList windows = PlayerSandbox::playerWindows();
    return windows.isEmpty() ? QString() : windows.first();
}

bool PicturesE2E::startContinuousRun(const QString& window) {
    if (!clickAt(chapterButton(PlayerSandbox::clientArea(window)), 1))
        return false;
    QDeadlineTimer deadline(kStartMs);
    while (continuousDialogs().isEmpty() && !deadline.hasExpired())
        QTest::qWait(100);
    if (continuousDialogs().isEmpty())
        return false;
    // Its yes button: 105 x 22 at 233, 33 of the dialog; 10 s is the first
    // interval of its list.
    const QRect dialog = PlayerSandbox::clientArea(continuousDialogs().first());
    xdotool({"mousemove", "--sync", QString::number(dialog.x() + 185),
             QString::number(dialog.y() + 43), "click", "1"});
    QTest::qWait(300);
    xdotool({"key", "Home", "Return"});
    QTest::qWait(300);
    return clickAt({dialog.x() + 285, dialog.y() + 44}, 1);
}

void PicturesE2E::fullDiskSaysSoAndLeavesNoPicture_data() {
    QTest::addColumn<bool>("continuous");
    QTest::newRow("reduced snapshot") << false;
    QTest::newRow("continuous run") << true;
}

// The media lies on a full file system: a right click on Snap, or a
// continuous run, says that the picture could not be written, naming it,
// once; no empty or partial JPEG and no temporary file is left.
void PicturesE2E::fullDiskSaysSoAndLeavesNoPicture() {
    QFETCH(bool, continuous);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString disk = box.folder() + "/disk";
    QVERIFY(QDir().mkdir(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=4m") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs (needs root or CAP_SYS_ADMIN): %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString media = disk + "/b.mp4";
    QVERIFY(QFile::copy(clip("short.mp4"), media));
    const QString folder = disk + (continuous ? "/_RENZOK" : "/_SNAP");

    // What the player logs goes to a file.
    const QString log = box.folder() + "/stderr.txt";
    QProcessEnvironment env;
    env.insert("VELUMO_TEST_LOG", log);
    QProcess* player = box.startThrough(
        {"sh", "-c", "exe=$1; shift; exec \"$exe\" \"$@\" 2>\"$VELUMO_TEST_LOG\"", "sh"}, {media},
        env);
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    // The disk fills up.
    {
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    if (continuous)
        QVERIFY(startContinuousRun(window));
    else
        QVERIFY(clickAt(snapButton(PlayerSandbox::clientArea(window)), 3));
    // The error box, not the confirmation: the failure, which it shows, is
    // also logged.
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, kStartMs);
    QCOMPARE(filesIn(folder), QStringList{});
    const QString logged = QString::fromUtf8(readFile(log));
    const QString cannotWrite = QStringLiteral("ファイル %1/b_00-00-").arg(folder);
    QVERIFY2(logged.count(cannotWrite) == 1 && logged.contains(QStringLiteral("を書き込めません")),
             qPrintable(logged));

    // The run stopped at its first failure: no other message follows.
    xdotool({"windowactivate", "--sync", messageBoxes().first(), "key", "Return"});
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes().isEmpty(), kStartMs);
    QTest::qWait(2000);
    QVERIFY(messageBoxes().isEmpty());
    QVERIFY(continuousDialogs().isEmpty());
    QCOMPARE(filesIn(folder), QStringList{});
    QCOMPARE(QString::fromUtf8(readFile(log)).count(cannotWrite), 1);
    QCOMPARE(player->state(), QProcess::Running);

    QVERIFY(QFile::remove(disk + "/filler"));
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
}

void PicturesE2E::closeDuringRunEndsIt_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("a later start") << "a later start";
}

// A continuous run of a long file is under way when the program is
// terminated or a later start closes it: the run ends after the picture in
// progress, the files are saved and the program ends.
void PicturesE2E::closeDuringRunEndsIt() {
    QFETCH(QString, how);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString media = box.folder() + "/b.mp4";
    QVERIFY(QFile::copy(clip("long.mp4"), media));
    const QString later = box.folder() + "/c.mp4";
    QVERIFY(QFile::copy(clip("short.mp4"), later));
    const QString folder = box.folder() + "/_RENZOK";
    QProcess* player = box.start({media});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QVERIFY(startContinuousRun(window));
    QTRY_VERIFY_WITH_TIMEOUT(filesIn(folder).size() >= 3, kStartMs);

    // Counted just before the signal: the picture then in progress may
    // follow, and, as the signal reaches the event loop a moment later on a
    // busy machine, at most the one started meanwhile.
    const qsizetype asked = filesIn(folder).size();
    QElapsedTimer ending;
    ending.start();
    QProcess* next = nullptr;
    if (how == "SIGTERM")
        QCOMPARE(::kill(static_cast<pid_t>(player->processId()), SIGTERM), 0);
    else
        next = box.start({later});
    const bool ended = player->waitForFinished(kEndMs + kEndMarginMs + (next ? kSettleMs : 0));
    const qint64 took = ending.elapsed();
    const QStringList pictures = filesIn(folder);
    QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms, %2 pictures since")
                                   .arg(took)
                                   .arg(pictures.size() - asked)));
    qInfo("ended after %lld ms with %lld more pictures", took, pictures.size() - asked);
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(player->exitCode(), 0);
    // A later start's close is asked once its burst has settled (a second
    // later), so only the signal's count is known.
    if (!next)
        QVERIFY2(pictures.size() <= asked + 2,
                 qPrintable(
                     QStringLiteral("%1 pictures after the signal").arg(pictures.size() - asked)));
    for (const QString& name : pictures) {
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
        QVERIFY2(!QImage(folder + "/" + name, "JPG").isNull(), qPrintable(name));
    }
    if (!next) {
        QCOMPARE(readFile(box.folder() + "/listdata.txt"), (media + "\r\n").toUtf8());
        QVERIFY(readFile(box.folder() + "/velumo.ini").startsWith("[form]\n"));
        return;
    }
    // The later start takes over with both files in its list.
    const QString nextWindow = waitForWindow();
    QVERIFY(!nextWindow.isEmpty());
    PlayerSandbox::closeWindow(nextWindow);
    QVERIFY(next->waitForFinished(kStartMs));
    QCOMPARE(next->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), (media + "\r\n" + later + "\r\n").toUtf8());
}

void PicturesE2E::terminationAsksNothing_data() {
    QTest::addColumn<bool>("questionShowing");
    QTest::newRow("chapter panel open") << false;
    QTest::newRow("its closing question showing") << true;
}

// SIGTERM with the chapter panel open, or while it asks whether it may
// close: nothing is asked, the files are saved and the program ends.
void PicturesE2E::terminationAsksNothing() {
    QFETCH(bool, questionShowing);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString media = box.folder() + "/b.mp4";
    QVERIFY(QFile::copy(clip("short.mp4"), media));
    QProcess* player = box.start({media});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QVERIFY(clickAt(chapterButton(PlayerSandbox::clientArea(window)), 3));
    QTRY_COMPARE_WITH_TIMEOUT(chapterPanels().size(), 1, kStartMs);
    QVERIFY(messageBoxes().isEmpty());
    if (questionShowing) {
        PlayerSandbox::closeWindow(chapterPanels().first());
        QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, kStartMs);
    }

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(::kill(static_cast<pid_t>(player->processId()), SIGTERM), 0);
    const bool ended = player->waitForFinished(kEndMs + kEndMarginMs);
    QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms; %2 message boxes")
                                   .arg(ending.elapsed())
                                   .arg(messageBoxes().size())));
    qInfo("ended after %lld ms", ending.elapsed());
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), (media + "\r\n").toUtf8());
    QVERIFY(readFile(box.folder() + "/velumo.ini").startsWith("[form]\n"));
}

QTEST_MAIN(PicturesE2E)
#include "tst_e2e_pictures.moc"
