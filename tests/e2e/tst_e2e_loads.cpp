#include "LocalPort.h"
#include "PlayerProcess.h"
#include "SessionBus.h"
#include "TestUtil.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;

// Runs playerctl for the player; its output, trimmed, or "<failed>" when it
// did not end well within 10 s.
QString playerctl(const QStringList& args) {
    QProcess p;
    p.start("playerctl", QStringList{"-p", "velumo"} + args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return "<failed>";
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<failed>";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Moves the pointer to `at` (the pointer may be there already, where
// xdotool's --sync would wait for a move that never comes).
bool movePointer(const QPoint& at) {
    if (!xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}))
        return false;
    QTest::qWait(200);
    return true;
}

// A point of the playlist below its first entries (the list fills the top
// of the file panel at the right, under the Now/Up/Down row).
QPoint belowTheEntries(const QString& window) {
    const QRect client = PlayerSandbox::clientArea(window);
    return {client.right() - 100, client.top() + 25 + 110};
}

// The position bar: the bottom 22 rows of the control strip, 237 from the
// left, 372 wide.
QImage positionBar(const QString& window) {
    const QRect client = PlayerSandbox::clientArea(window);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, client.x() + 237, client.bottom() - 21, 372, 22)
        .toImage();
}

// Whether the position bar changes within two seconds (the busy bar is
// animated).
bool barMoves(const QString& window) {
    const QImage first = positionBar(window);
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(200);
        if (positionBar(window) != first)
            return true;
    }
    return false;
}

// How often the process's main (GUI) thread was switched out over `msec`:
// a thread that sleeps while nothing changes is woken a few times at most.
long guiThreadWakeups(qint64 pid, int msec) {
    const auto switches = [pid] {
        long n = 0;
        const QString path = QStringLiteral("/proc/%1/task/%1/status").arg(pid);
        for (const QByteArray& line : readFile(path).split('\n')) {
            if (line.contains("ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        return n;
    };
    const long before = switches();
    QTest::qWait(msec);
    return switches() - before;
}

double positionSeconds() {
    bool ok = false;
    const double seconds = playerctl({"position"}).toDouble(&ok);
    return ok ? seconds : -1;
}

// A clip of one colour with its index at the front, so that it plays while
// it arrives over HTTP.
bool makeServedClip(const QString& path, const QString& colour) {
    return runFfmpeg({"-f", "lavfi", "-i", QString("color=c=%1:s=320x240:r=25:d=20").arg(colour),
                      "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", "libx264",
                      "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart",
                      path});
}

bool makePicture(const QString& path, const QString& colour) {
    return runFfmpeg(
        {"-f", "lavfi", "-i", QString("color=c=%1:s=320x240").arg(colour), "-frames:v", "1", path});
}

// An HTTP server on 127.0.0.1 serving a folder of the test's, each answer
// `delay` seconds after its request; each request's path is appended to
// `requested` in the folder first. Ended with the test.
class SlowServer {
public:
    SlowServer(const QString& folder, double delay) : m_folder(folder) {
        const QString script = folder + "/serve.py";
        writeFile(script, "import functools, http.server, os, sys, time\n"
                          "folder = sys.argv[3]\n"
                          "class H(http.server.SimpleHTTPRequestHandler):\n"
                          "    def do_GET(self):\n"
                          "        with open(os.path.join(folder, 'requested'), 'a') as f:\n"
                          "            f.write(self.path + '\\n')\n"
                          "        time.sleep(float(sys.argv[2]))\n"
                          "        super().do_GET()\n"
                          "    def log_message(self, *args):\n"
                          "        pass\n"
                          "http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])),\n"
                          "    functools.partial(H, directory=folder)).serve_forever()\n");
        m_port = freePort();
        m_process.start("python3",
                        {script, QString::number(m_port), QString::number(delay), folder});
    }
    ~SlowServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool start() { return m_process.waitForStarted(5000) && waitForListener(m_port, 10000); }
    QString url(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    bool wasAskedFor(const QString& name) const {
        return readFile(m_folder + "/requested").contains("/" + name.toUtf8());
    }

private:
    QString m_folder;
    quint16 m_port = 0;
    QProcess m_process;
};

} // namespace

// The real binary while files load: what the user asks meanwhile holds, the
// position bar comes to rest, still pictures and network addresses play as
// list entries.
class LoadsE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void stopDuringALoadHolds_data();
    void stopDuringALoadHolds();
    void clearingTheListDuringALoadStillsTheBar();
    void stillPictureGivesWayToTheNextEntry();
    void networkAddressesPlayAsEntries();

private:
    QString media(const QString& name) const { return m_media.filePath(name); }
    QString writeList(const QString& name, const QStringList& entries);
    QTemporaryDir m_media;
    QTemporaryDir m_served;
};

void LoadsE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(m_served.isValid());
    QVERIFY(makeServedClip(m_served.filePath("blue.mp4"), "blue"));
    QVERIFY(makeServedClip(m_served.filePath("green.mp4"), "green"));
    QVERIFY(makeColourClip(media("blue.mp4"), "blue", 20));
    QVERIFY(makePicture(media("red.jpg"), "red"));
}

void LoadsE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

QString LoadsE2E::writeList(const QString& name, const QStringList& entries) {
    const QString path = media(name);
    writeFile(path, ("#EXTM3U\n" + entries.join(QLatin1Char('\n')) + "\n").toUtf8());
    return path;
}

void LoadsE2E::stopDuringALoadHolds_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("Space") << "space";
    QTest::addRow("playerctl pause") << "pause";
    QTest::addRow("playerctl stop") << "stop";
}

// A stop asked for while a slow source loads: once loaded, the file stays
// paused at its start, and Play then plays it.
void LoadsE2E::stopDuringALoadHolds() {
    QFETCH(QString, how);
    SessionBus bus;
    QVERIFY2(bus.isValid(), "dbus-daemon did not start");
    QTemporaryDir log;
    QVERIFY(log.isValid());
    QFile::remove(m_served.filePath("requested"));
    SlowServer server(m_served.path(), 3);
    QVERIFY(server.start());
    const QString list = writeList("slow.m3u8", {server.url("blue.mp4")});

    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({list});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(server.wasAskedFor("blue.mp4"), kStepMs);
    if (how == "space")
        QVERIFY(xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", "space"}));
    else
        QCOMPARE(playerctl({how}), QString());

    // Loaded: the picture is there, paused at its start.
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({"status"}) != "Stopped", kStepMs);
    QCOMPARE(playerctl({"status"}), QString("Paused"));
    QTest::qWait(1500);
    QCOMPARE(playerctl({"status"}), QString("Paused"));
    QVERIFY2(positionSeconds() < 0.5, qPrintable(playerctl({"position"})));

    QCOMPARE(playerctl({"play"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > 1.0, kStepMs);
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
}

// The list cleared while a source that sends nothing loads: the busy bar
// stops at once (the load is given up and never reports).
void LoadsE2E::clearingTheListDuringALoadStillsTheBar() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString list = writeList(
        "silent.m3u8", {QStringLiteral("http://127.0.0.1:%1/radio").arg(silent.serverPort())});
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({list});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), kStepMs);
    QVERIFY2(barMoves(window), "the bar is not busy while the source loads");

    // Middle button on the list, then Yes (the default) to the question.
    const QPoint at = belowTheEntries(window);
    QVERIFY(movePointer(at));
    QVERIFY(xdotool({"click", "2"}));
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes().size(), 1, kStepMs);
    QVERIFY(xdotool({"windowactivate", "--sync", messageBoxes().value(0), "key", "Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes().isEmpty(), kStepMs);
    QTest::qWait(500);
    QVERIFY2(!barMoves(window), "the bar is still busy after the list was cleared");
    // Long past the load's time limit (10 s) it still rests, and nothing
    // repaints it: the window sleeps.
    QTest::qWait(10000);
    QVERIFY(!barMoves(window));
    const long wakeups = guiThreadWakeups(player->processId(), 3000);
    QVERIFY2(wakeups < 30, qPrintable(QString::number(wakeups)));
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), QByteArray());
}

// A still picture (as the program's own snapshots, collected beside the
// films) is shown for a few seconds, then the list moves on.
void LoadsE2E::stillPictureGivesWayToTheNextEntry() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/listdata.txt", (media("blue.mp4") + "\r\n").toUtf8()));
    QProcess* player = box.start({media("red.jpg")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), 20000);
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
}

// Network addresses opened by the desktop's controls, pasted into the list
// or kept in the saved list are entries that may play: never looked for as
// files (no message box), played through the load.
void LoadsE2E::networkAddressesPlayAsEntries() {
    SessionBus bus;
    QVERIFY2(bus.isValid(), "dbus-daemon did not start");
    SlowServer server(m_served.path(), 0);
    QVERIFY(server.start());
    const QString blue = server.url("blue.mp4");
    const QString green = server.url("green.mp4");
    const QString gone = server.url("gone.mp4");

    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({media("red.jpg")});
    QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);

    // OpenUri answers at once and plays the address.
    QCOMPARE(playerctl({"open", blue}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStepMs);
    QCOMPARE(playerctl({"metadata", "--format", "{{xesam:url}}"}), blue);

    // Ctrl+V in the list adds and plays the address on the clipboard.
    QGuiApplication::clipboard()->setText(gone);
    const QPoint at = belowTheEntries(window);
    QVERIFY(movePointer(at));
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+v"}));

    // It fails as a load does, without a message box. This test owns the
    // clipboard: it answers the player's request from its event loop, so it
    // must not sit in a call to the player (playerctl) until the paste is in.
    QTRY_VERIFY_WITH_TIMEOUT(server.wasAskedFor("gone.mp4"), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Stopped"), kStepMs);
    QTest::qWait(1000);
    QVERIFY(messageBoxes().isEmpty());
    QGuiApplication::clipboard()->setText(green);
    QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+v"}));
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), kStepMs);
    QVERIFY(messageBoxes().isEmpty());

    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             (media("red.jpg") + "\r\n" + blue + "\r\n" + gone + "\r\n" + green + "\r\n").toUtf8());

    // The next start plays the last entry, an address, without a box.
    player = box.start();
    window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), kStartMs);
    QVERIFY(messageBoxes().isEmpty());
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
}

QTEST_MAIN(LoadsE2E)
#include "tst_e2e_loads.moc"
