#include "LocalPort.h"
#include "PlayerProcess.h"
#include "SessionBus.h"
#include "TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 30000;

// Runs `program` with `args`, bounded to 10 s; its output, trimmed, or
// "<failed>" when it did not end well.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return QStringLiteral("<failed>");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString playerctl(const QStringList& args) {
    return run(QStringLiteral("playerctl"), QStringList{"-p", "velumo"} + args);
}

QString playingTitle() {
    return playerctl({"metadata", "--format", "{{xesam:title}}"});
}

QStringList chapterPanels() {
    return visibleWindows(QStringLiteral("^Velumo チャプターパネル"));
}
QStringList continuousDialogs() {
    return visibleWindows(QStringLiteral("^Velumo 連続スナップショット"));
}

// The client area once the window manager has placed the window: the same
// in two reads half a second apart (bounded to 10 s).
QRect placedClientArea(const QString& window) {
    QRect before = PlayerSandbox::clientArea(window);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(500);
        const QRect now = PlayerSandbox::clientArea(window);
        if (now == before && now.isValid())
            return now;
        before = now;
    }
    return before;
}

// Where the controls lie in the main window's client area: the control
// strip is the bottom 50 rows, with Snap and Chapt (55 x 25 each) at the top
// of its snapshot panel, 57 from the left; the playlist lies under the 25
// high Now/Up/Down row at the right.
QPoint snapButton(const QRect& client) {
    return {client.x() + 57 + 27, client.bottom() - 49 + 12};
}
QPoint chapterButton(const QRect& client) {
    return {client.x() + 112 + 27, client.bottom() - 49 + 12};
}
QPoint playlistPoint(const QRect& client) {
    return {client.right() - 100, client.y() + 60};
}

// Presses and releases mouse button `button` (1 left, 2 middle, 3 right)
// at `at` on the screen.
void click(QPoint at, int button) {
    // Moved onto the spot, so that the window under it has seen the pointer
    // come.
    run(QStringLiteral("xdotool"),
        {"mousemove", "--sync", QString::number(at.x() + 4), QString::number(at.y() + 4)});
    run(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()),
                                    QString::number(at.y()), "click", QString::number(button)});
}

void pressKey(const QString& window, const QString& key) {
    run(QStringLiteral("xdotool"), {"windowactivate", "--sync", window, "key", key});
}

// Answers every message box shown with its default button and puts every
// chapter panel shown out of the way; true when there was one.
bool tidyUp() {
    bool any = false;
    for (const QString& box : messageBoxes()) {
        pressKey(box, QStringLiteral("Return"));
        any = true;
    }
    for (const QString& panel : chapterPanels()) {
        run(QStringLiteral("xdotool"), {"windowminimize", "--sync", panel});
        any = true;
    }
    return any;
}

// Tidies up until nothing has come for `quietMs` and no continuous run's
// dialog is open; false when that does not happen within `msec`.
bool settle(int quietMs, int msec) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < msec) {
        if (tidyUp() || !continuousDialogs().isEmpty())
            quiet.restart();
        else if (quiet.elapsed() >= quietMs)
            return true;
        QTest::qWait(200);
    }
    return false;
}

// Starts a continuous run from the Chapt button's dialog at its first
// interval (60 s); false when the dialog did not open.
bool startContinuousRun(const QRect& client) {
    click(chapterButton(client), 1);
    QStringList dialogs;
    if (!QTest::qWaitFor([&] { return !(dialogs = continuousDialogs()).isEmpty(); }, 5000))
        return false;
    const QRect dialog = PlayerSandbox::clientArea(dialogs.first());
    // "はい (スナップ作成)" at (233, 33), 105 x 22.
    click({dialog.x() + 233 + 52, dialog.y() + 33 + 11}, 1);
    return true;
}

// Closes the main window as a user would and answers what is asked on the
// way (the chapter panel asks before it closes); false when the player has
// not ended within 30 s.
bool closeAndWait(const QString& window, QProcess* player) {
    PlayerSandbox::closeWindow(window);
    QElapsedTimer waited;
    waited.start();
    while (!player->waitForFinished(500)) {
        if (waited.elapsed() > kStartMs)
            return false;
        tidyUp();
    }
    return player->exitStatus() == QProcess::NormalExit && player->exitCode() == 0;
}

// Every picture file below `folder`, relative to it, sorted.
QStringList picturesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    found.sort();
    return found;
}

// Context switches so far of all threads of process `pid`: each is a
// wakeup.
qint64 wakeups(qint64 pid) {
    qint64 n = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return n;
}

// ffmpeg makes a clip of one colour at 160x120, a frame a second and a key
// frame every 10 s, without sound, its index at the front.
bool makeLongClip(const QString& path, const QString& colour, int seconds) {
    return runFfmpeg({"-f", "lavfi", "-i",
                      QString("color=c=%1:s=160x120:r=1:d=%2").arg(colour).arg(seconds), "-c:v",
                      "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p",
                      "-movflags", "+faststart", path},
                     120000);
}

} // namespace

// Snapshot commands, runs and the desktop's controls mixed while sources
// load slowly, on the real binary: no command is left dead, a run's
// pictures stay with its file, and the player rests afterwards.
class RacesE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void snapThenChapterWhileASlowSourceLoads();
    void nextDuringAContinuousRun();
    void anyMixLeavesEveryControlWorking();

private:
    QString path(const QString& name) const { return m_media.filePath(name); }
    static QString waitForWindow();
    // The colour each clip's folder holds pictures of.
    static bool colourOfFolder(const QString& folder, const QColor& c);

    QTemporaryDir m_media;
    std::unique_ptr<SessionBus> m_bus;
    QProcess m_server;
};

void RacesE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    for (const char* folder : {"long", "next", "slow", "served"})
        QVERIFY(QDir(m_media.path()).mkpath(folder));
    QVERIFY(makeLongClip(path("long/a.mp4"), "red", 7200));
    QVERIFY(makeLongClip(path("next/b.mp4"), "blue", 600));
    QVERIFY(makeLongClip(path("served/c.mp4"), "green", 600));

    // Answers every request for c.mp4 after 2 s, with byte ranges.
    const QString script = path("served/slow.py");
    QVERIFY(writeFile(script, "import http.server, sys, time\n"
                              "data = open(sys.argv[2], 'rb').read()\n"
                              "class H(http.server.BaseHTTPRequestHandler):\n"
                              "    def do_GET(self):\n"
                              "        time.sleep(2)\n"
                              "        first, last = 0, len(data) - 1\n"
                              "        r = self.headers.get('Range', '')\n"
                              "        if r.startswith('bytes='):\n"
                              "            a, _, b = r[6:].split(',')[0].partition('-')\n"
                              "            first = int(a) if a else 0\n"
                              "            last = min(int(b), last) if b else last\n"
                              "            self.send_response(206)\n"
                              "            self.send_header('Content-Range', 'bytes %d-%d/%d'"
                              " % (first, last, len(data)))\n"
                              "        else:\n"
                              "            self.send_response(200)\n"
                              "        self.send_header('Content-Type', 'video/mp4')\n"
                              "        self.send_header('Accept-Ranges', 'bytes')\n"
                              "        self.send_header('Content-Length', str(last - first + 1))\n"
                              "        self.end_headers()\n"
                              "        try:\n"
                              "            self.wfile.write(data[first:last + 1])\n"
                              "        except OSError:\n"
                              "            pass\n"
                              "    def log_message(self, *args):\n"
                              "        pass\n"
                              "http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), H)"
                              ".serve_forever()\n"));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    m_server.start("python3", {script, QString::number(port), path("served/c.mp4")});
    QVERIFY(m_server.waitForStarted(5000));
    QVERIFY(waitForListener(port, 10000));
    QVERIFY(writeFile(path("slow/slow.m3u8"),
                      QStringLiteral("#EXTM3U\nhttp://127.0.0.1:%1/c.mp4\n").arg(port).toUtf8()));

    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

void RacesE2E::cleanupTestCase() {
    m_bus.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
}

void RacesE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
    for (const char* folder : {"long", "next", "slow"}) {
        for (const char* kind : {"_SNAP", "_GENSUN", "_RENZOK"})
            QDir(path(folder) + "/" + kind).removeRecursively();
    }
}

QString RacesE2E::waitForWindow() {
    [] { QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs); }();
    return PlayerSandbox::playerWindows().value(0);
}

bool RacesE2E::colourOfFolder(const QString& folder, const QColor& c) {
    if (folder == QLatin1String("long"))
        return isRed(c);
    if (folder == QLatin1String("next"))
        return isBlue(c);
    if (folder == QLatin1String("slow"))
        return isGreen(c);
    return false;
}

// A right click on Snap and one on Chapt a second later, while the slow
// source loads into the snapshot player: the second is refused and the
// snapshot is written; afterwards Snap writes and Chapt opens its panel.
void RacesE2E::snapThenChapterWhileASlowSourceLoads() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* player = box.start({path("slow/slow.m3u8")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    const QRect client = placedClientArea(window);

    click(snapButton(client), 3);
    QTest::qWait(1000);
    click(chapterButton(client), 3);
    QVERIFY(settle(3000, 120000));
    QVERIFY2(!picturesBelow(path("slow/_SNAP")).isEmpty(),
             qPrintable(picturesBelow(m_media.path()).join(' ')));

    // Both buttons still work.
    QDir(path("slow/_SNAP")).removeRecursively();
    click(snapButton(client), 3);
    QVERIFY(QTest::qWaitFor([&] { return !messageBoxes().isEmpty(); }, kStepMs));
    QVERIFY(!picturesBelow(path("slow/_SNAP")).isEmpty());
    QVERIFY(settle(1000, kStepMs));
    click(chapterButton(client), 3);
    QVERIFY(QTest::qWaitFor([] { return !chapterPanels().isEmpty(); }, 120000));
    QVERIFY(settle(1000, kStepMs));

    QVERIFY(closeAndWait(window, player));
}

// `playerctl next` during a continuous run on a two-hour file: the next
// file starts once the run has ended, and every picture of the run is in
// the folder of the file it began with, under that file's name.
void RacesE2E::nextDuringAContinuousRun() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/listdata.txt", path("next/b.mp4").toUtf8() + "\r\n"));
    QProcess* player = box.start({path("long/a.mp4")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    QCOMPARE(playingTitle(), QString("a.mp4"));
    const QRect client = placedClientArea(window);

    QVERIFY2(startContinuousRun(client),
             qPrintable(run("xdotool", {"search", "--name", "Velumo", "getwindowname", "%@"})));
    // Under way: its first pictures are there.
    QVERIFY(
        QTest::qWaitFor([&] { return picturesBelow(path("long/_RENZOK")).size() >= 3; }, kStepMs));
    QCOMPARE(playerctl({"next"}), QString());
    QVERIFY2(!continuousDialogs().isEmpty(), "the run ended before the request came");
    QVERIFY(QTest::qWaitFor([] { return continuousDialogs().isEmpty(); }, 300000));
    QTRY_COMPARE_WITH_TIMEOUT(playingTitle(), QString("b.mp4"), kStepMs);

    const QStringList pictures = picturesBelow(m_media.path());
    QVERIFY(pictures.size() >= 100);
    for (const QString& picture : pictures) {
        QVERIFY2(picture.startsWith("long/_RENZOK/a_"), qPrintable(picture));
    }
    QVERIFY(settle(1000, kStepMs));
    QVERIFY(closeAndWait(window, player));
}

// A bounded, seeded mix of Snap and Chapt presses, continuous runs, Space,
// list clearing and the desktop's requests while sources load slowly.
// Afterwards Space, Snap and Chapt work, every run's picture lies with the
// file it was taken of, and the paused player rests.
void RacesE2E::anyMixLeavesEveryControlWorking() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/listdata.txt",
                      (path("long/a.mp4") + "\r\n" + path("next/b.mp4") + "\r\n").toUtf8()));
    QProcess* player = box.start({path("slow/slow.m3u8")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    const QRect client = placedClientArea(window);
    const QString urlOf[] = {QUrl::fromLocalFile(path("long/a.mp4")).toString(),
                             QUrl::fromLocalFile(path("next/b.mp4")).toString(),
                             QUrl::fromLocalFile(path("slow/slow.m3u8")).toString()};

    QRandomGenerator random(23);
    QStringList done;
    for (int step = 0; step < 40; ++step) {
        tidyUp();
        const int action = int(random.bounded(12));
        switch (action) {
        case 0:
            click(snapButton(client), 3);
            done << "snap-right";
            break;
        case 1:
            click(snapButton(client), 1);
            done << "snap-left";
            break;
        case 2:
            click(chapterButton(client), 3);
            done << "chapt-right";
            break;
        case 3:
            done << (startContinuousRun(client) ? "run" : "run-refused");
            break;
        case 4:
            pressKey(window, QStringLiteral("space"));
            done << "space";
            break;
        case 5:
            click(playlistPoint(client), 2);
            done << "clear";
            break;
        case 6:
            playerctl({"next"});
            done << "next";
            break;
        case 7:
            playerctl({"previous"});
            done << "previous";
            break;
        case 8:
            playerctl({"play-pause"});
            done << "play-pause";
            break;
        case 9:
            playerctl({"position", "30"});
            done << "position";
            break;
        default:
            playerctl({"open", urlOf[random.bounded(3)]});
            done << "open";
            break;
        }
        QTest::qWait(int(random.bounded(50, 1000)));
    }
    qInfo("%s", qPrintable(done.join(' ')));
    QVERIFY2(settle(5000, 300000), "the commands did not come to rest");
    QCOMPARE(player->state(), QProcess::Running);

    // Every run's picture lies with the file it was taken of.
    for (const QString& picture : picturesBelow(m_media.path())) {
        if (!picture.contains("/_RENZOK/"))
            continue;
        const QString folder = picture.section('/', 0, 0);
        const QString stem = QFileInfo(path(folder)).fileName() == "long"   ? "a_"
                             : QFileInfo(path(folder)).fileName() == "next" ? "b_"
                                                                            : "slow_";
        QVERIFY2(picture.section('/', 2).startsWith(stem), qPrintable(picture));
        QImage image;
        QVERIFY(image.load(path(picture)));
        QVERIFY2(colourOfFolder(folder, image.pixelColor(image.width() / 2, image.height() / 2)),
                 qPrintable(picture));
    }

    // The controls work: a file plays, Space pauses and plays it, Snap
    // writes, Chapt opens its panel.
    QCOMPARE(playerctl({"open", urlOf[0]}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playingTitle(), QString("a.mp4"), kStepMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStepMs);
    QVERIFY(settle(1000, kStepMs));
    pressKey(window, QStringLiteral("space"));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Paused"), kStepMs);
    pressKey(window, QStringLiteral("space"));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStepMs);
    QDir(path("long/_SNAP")).removeRecursively();
    click(snapButton(client), 3);
    QVERIFY(QTest::qWaitFor([&] { return !picturesBelow(path("long/_SNAP")).isEmpty(); }, kStepMs));
    QVERIFY(settle(1000, kStepMs));
    click(chapterButton(client), 3);
    QVERIFY(QTest::qWaitFor([] { return !chapterPanels().isEmpty(); }, 120000));
    QVERIFY(settle(1000, kStepMs));

    // Paused, with the pointer away, the program rests: no timer runs and
    // nothing animates (a 100 ms timer alone would wake it 40 times).
    pressKey(window, QStringLiteral("space"));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Paused"), kStepMs);
    run(QStringLiteral("xdotool"), {"mousemove", "--sync", "1919", "1079"});
    QTest::qWait(3000);
    const qint64 before = wakeups(player->processId());
    QTest::qWait(4000);
    const qint64 woke = wakeups(player->processId()) - before;
    qInfo("%lld wakeups in 4 s while paused", static_cast<long long>(woke));
    QVERIFY2(woke < 40, qPrintable(QString::number(woke)));

    QVERIFY(closeAndWait(window, player));
}

QTEST_MAIN(RacesE2E)
#include "tst_e2e_races.moc"
