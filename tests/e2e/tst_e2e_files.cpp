/*
 * End-to-end tests of the player's settings file velumo.ini and playlist listdata.txt, run against
 * the real binary in a PlayerSandbox. initTestCase makes two colour clips once. init waits until
 * no player window is left from an earlier test, so each test starts on an empty display. Each
 * test writes or checks files in the sandbox folder, drives the window through xdotool, and tells
 * which clip plays by the colour at the video's centre. After the close it compares the files byte
 * for byte.
 */
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QFileInfo>
#include <QTest>

#include <unistd.h>

using namespace velumo::test;

namespace {
// Upper bound for a start, a clip showing or a process ending; resizes use 10 s instead.
constexpr int kStartMs = 30000;
}

// Settings and playlist files of the real binary across restarts and
// hand-overs.
class FilesE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstRunWritesDefaultsInOrder();
    void stateSurvivesARestart();
    void handOverKeepsTheSavedList();
    void writableCopyUnderOptKeepsItsFilesBeside();

private:
    // Paths of the generated clips, inside m_media, which lasts for the whole test case.
    QString clip(const char* name) const { return m_media.filePath(name); }
    // Waits for the only player window and returns it.
    QTemporaryDir m_media;
};

void FilesE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 4));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 4));
}

void FilesE2E::init() {
    // A window left from a previous test would be counted by playerWindows() and spoil
    // waitForWindow's wait for exactly one window.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void FilesE2E::firstRunWritesDefaultsInOrder() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start();
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    const QRect client = PlayerSandbox::windowGeometry(window);
    // The client area is checked against the 900x500 that the default settings record, allowing
    // for a frame around it.
    QVERIFY(client.width() <= 900 && client.height() <= 500);
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    // The defaults are compared byte for byte, so section order, key order and LF line ends all
    // matter; the list compares equal to empty.
    QCOMPARE(readFile(box.folder() + "/velumo.ini"),
             QByteArray("[form]\ntop=10\nleft=10\nheight=500\nwidth=900\n[syuku]\nhaba=500\n"
                        "taka=320\n[onryo]\nsingl=0.5\n[sokudo]\nstep=0\n"));
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), QByteArray());
}

void FilesE2E::stateSurvivesARestart() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // A user comment, a section order unlike the defaults and a haba written as $280, so the saved
    // file shows what the player keeps and what it rewrites.
    QVERIFY(writeFile(box.folder() + "/velumo.ini",
                      "; mine\n[sokudo]\nstep=30\n[onryo]\nsingl=0.25\n[syuku]\nhaba=$280\n"));
    // A playlist with a UTF-8 byte order mark and CRLF ends; red is expected on screen although it
    // is the second entry.
    QVERIFY(writeFile(box.folder() + "/listdata.txt", "\xEF\xBB\xBF" + clip("blue.mp4").toUtf8() +
                                                          "\r\n" + clip("red.mp4").toUtf8() +
                                                          "\r\n"));
    QProcess* first = box.start();
    QString window = waitForWindow();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    // The saved outer size is in place once the frame is known.
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerSandbox::frameExtents(window).isNull(), 10000);
    const QMargins frame = PlayerSandbox::frameExtents(window);
    // The saved 900x500 is the outer size. With frame extents (1, 20, 1, 1), the client area must
    // come out at 898x479.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::windowGeometry(window).size(),
                              QSize(900, 500).shrunkBy(frame), 10000);
    PlayerSandbox::resizeWindow(window, 1100, 640);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::windowGeometry(window).size(), QSize(1100, 640),
                              10000);
    PlayerSandbox::closeWindow(window);
    QVERIFY(first->waitForFinished(kStartMs));

    const QByteArray ini = readFile(box.folder() + "/velumo.ini");
    // After the close, the comment and the user's section order stay, and haba reads 640, the
    // height set by resizeWindow. taka stays 320, and [form] is added after the existing sections.
    QVERIFY2(ini.startsWith("; mine\n[sokudo]\nstep=30\n[onryo]\nsingl=0.25\n[syuku]\nhaba=640\n"
                            "taka=320\n[form]\n"),
             ini.constData());
    // The playlist is written back with its BOM and CRLF, the same bytes as before.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), "\xEF\xBB\xBF" + clip("blue.mp4").toUtf8() +
                                                           "\r\n" + clip("red.mp4").toUtf8() +
                                                           "\r\n");

    // Second start: red again, with the 1100x640 client area from the saved settings.
    box.start();
    window = waitForWindow();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::windowGeometry(window).size(), QSize(1100, 640),
                              10000);
}

void FilesE2E::handOverKeepsTheSavedList() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // A second start with another file while the first still runs: the first process must end, and
    // the one window left must show blue.
    QProcess* first = box.start({clip("red.mp4")});
    QString window = waitForWindow();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);

    box.start({clip("blue.mp4")});
    QVERIFY(first->waitForFinished(kStartMs));
    QTRY_VERIFY_WITH_TIMEOUT(
        PlayerSandbox::playerWindows().size() == 1 &&
            isBlue(PlayerSandbox::videoCentre(PlayerSandbox::playerWindows().first())),
        kStartMs);
    window = PlayerSandbox::playerWindows().first();
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    // Both files are in the saved list in the order they were given, with CRLF ends and no BOM.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             (clip("red.mp4") + "\r\n" + clip("blue.mp4") + "\r\n").toUtf8());
}

// A copy unpacked under /opt into a folder the user may write reads and
// writes the files beside it at every start, as a build folder does.
void FilesE2E::writableCopyUnderOptKeepsItsFilesBeside() {
    // Making the temporary folder under /opt needs write and search access there; without it the
    // test is skipped rather than failed.
    if (::access("/opt", W_OK | X_OK) != 0)
        QSKIP("needs a writable /opt to place a copy there");
    QTemporaryDir opt(QStringLiteral("/opt/velumo-e2e-XXXXXX"));
    QVERIFY(opt.isValid());
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(box.moveProgramTo(opt.path()));
    const QByteArray list = clip("red.mp4").toUtf8() + "\r\n";
    QVERIFY(writeFile(opt.filePath("listdata.txt"), list));
    // Start 0 has no argument and plays the list's red entry; start 1 passes the blue clip, which
    // ends up after it in the list.
    for (int start = 0; start < 2; ++start) {
        QProcess* player = box.start(start == 0 ? QStringList{} : QStringList{clip("blue.mp4")});
        const QString window = waitForWindow();
        QVERIFY(!window.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT((start == 0 ? isRed : isBlue)(PlayerSandbox::videoCentre(window)),
                                 kStartMs);
        PlayerSandbox::closeWindow(window);
        QVERIFY(player->waitForFinished(kStartMs));
        QCOMPARE(player->exitCode(), 0);
    }
    // Settings written beside the program start with [form]. XDG_CONFIG_HOME points at
    // box.folder()/config, so the last check finds nothing written in the per-user place.
    QVERIFY(readFile(opt.filePath("velumo.ini")).startsWith("[form]\n"));
    QCOMPARE(readFile(opt.filePath("listdata.txt")), list + clip("blue.mp4").toUtf8() + "\r\n");
    QVERIFY(!QFileInfo::exists(box.folder() + "/config/velumo"));
}

QTEST_MAIN(FilesE2E)
#include "tst_e2e_files.moc"
