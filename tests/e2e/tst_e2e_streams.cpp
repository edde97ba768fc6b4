#include "LocalPort.h"
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;

// A process of the test's own, ended (terminate, then kill, both bounded)
// with the test.
struct Helper {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Helper() {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
};

} // namespace

// The real binary with sources on 127.0.0.1 that answer slowly, never, or
// without end, and with lists that lead nowhere.
class StreamsE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void closeWhileASilentSourceLoadsEndsAtOnce();
    void selfListingListFailsAtOnce_data();
    void selfListingListFailsAtOnce();
    void liveSourcesPlayOnWithoutAdvance_data();
    void liveSourcesPlayOnWithoutAdvance();

private:
    QString clip(const QString& name) const { return m_media.filePath(name); }
    // A local .m3u8 in the media folder listing `entries`.
    QString writeList(const QString& name, const QStringList& entries);
    QTemporaryDir m_media;
};

void StreamsE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 4));
}

void StreamsE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

QString StreamsE2E::writeList(const QString& name, const QStringList& entries) {
    const QString path = clip(name);
    writeFile(path, ("#EXTM3U\n" + entries.join(QLatin1Char('\n')) + "\n").toUtf8());
    return path;
}

// A source that accepts the connection and then sends nothing: a close asked
// meanwhile ends the player at once, with its files saved.
void StreamsE2E::closeWhileASilentSourceLoadsEndsAtOnce() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString list = writeList(
        "silent.m3u8", {QStringLiteral("http://127.0.0.1:%1/radio").arg(silent.serverPort())});

    PlayerSandbox box;
    QVERIFY(box.isValid());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* player = box.start({list});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    // The source's connection is open and nothing has come.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    const qint64 wait = 1000 - sinceStart.elapsed();
    if (wait > 0)
        QTest::qWait(static_cast<int>(wait));

    PlayerSandbox::closeWindow(window);
    QVERIFY2(player->waitForFinished(2000), "the close was held back by the load");
    QCOMPARE(player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(player->exitCode(), 0);
    QVERIFY(readFile(box.folder() + "/velumo.ini").startsWith("[form]\n"));
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), list.toUtf8() + "\r\n");
}

void StreamsE2E::selfListingListFailsAtOnce_data() {
    QTest::addColumn<QStringList>("lists"); // each line: name, then what it lists
    QTest::addRow("lists itself") << QStringList{"self.m3u8 self.m3u8"};
    QTest::addRow("two list each other")
        << QStringList{"ping.m3u8 pong.m3u8", "pong.m3u8 ping.m3u8"};
}

// A list that leads only back to itself cannot play: the failure is
// reported without waiting for the load's time limit (10 s).
void StreamsE2E::selfListingListFailsAtOnce() {
    QFETCH(QStringList, lists);
    QString first;
    for (const QString& line : std::as_const(lists)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString path = writeList(parts.at(0), {parts.at(1)});
        if (first.isEmpty())
            first = path;
    }

    PlayerSandbox box;
    QVERIFY(box.isValid());
    // The player's log goes to a file of the test's.
    const QString logPath = box.folder() + "/stderr.txt";
    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* player =
        box.startThrough({"sh", "-c", "exec \"$@\" 2>>\"$LOG_PATH\"", "sh"}, {first}, [&] {
            QProcessEnvironment env;
            env.insert("LOG_PATH", logPath);
            return env;
        }());
    QVERIFY(!waitForWindow().isEmpty());
    QByteArray log;
    const auto failed = [&] {
        log = readFile(logPath);
        return log.contains("cannot load " + first.toUtf8());
    };
    QVERIFY2(QTest::qWaitFor(failed, 15000), log.constData());
    const qint64 tookMs = sinceStart.elapsed();
    qInfo("failed %lld ms after the start", static_cast<long long>(tookMs));
    // Well before the 10 s a load may wait for its first bytes (the start of
    // the program itself included).
    QVERIFY2(tookMs < 8000, qPrintable(QString::number(tookMs)));
    // The window stays and answers.
    const QString window = waitForWindow();
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
}

void StreamsE2E::liveSourcesPlayOnWithoutAdvance_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("live HLS") << "hls";
    QTest::addRow("endless MP3") << "mp3";
}

// A live source has no end: it plays until the user stops it, and the list
// never moves on to the next entry (a blue clip).
void StreamsE2E::liveSourcesPlayOnWithoutAdvance() {
    QFETCH(QString, kind);
    QTemporaryDir served;
    QVERIFY(served.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);
    Helper source;
    Helper server;
    QString url;
    if (kind == "hls") {
        // ffmpeg writes a sliding live playlist; python serves the folder.
        source.process->setWorkingDirectory(served.path());
        source.process->start("ffmpeg", {"-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-re",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "color=c=red:s=320x240:r=25",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=f=440:r=44100",
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "ultrafast",
                                         "-g",
                                         "25",
                                         "-c:a",
                                         "aac",
                                         "-f",
                                         "hls",
                                         "-hls_time",
                                         "1",
                                         "-hls_list_size",
                                         "5",
                                         "-hls_flags",
                                         "delete_segments",
                                         "live.m3u8"});
        QVERIFY(source.process->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(served.filePath("live.m3u8")), 15000);
        server.process->start("python3", {"-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                          served.path(), QString::number(port)});
        url = QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(port);
    } else {
        // An MP3 made by ffmpeg as it is sent, without end.
        const QString script = served.filePath("endless.py");
        writeFile(script,
                  "import http.server, subprocess, sys\n"
                  "class H(http.server.BaseHTTPRequestHandler):\n"
                  "    def do_GET(self):\n"
                  "        self.send_response(200)\n"
                  "        self.send_header('Content-Type', 'audio/mpeg')\n"
                  "        self.end_headers()\n"
                  "        p = subprocess.Popen(['ffmpeg', '-loglevel', 'error', '-re', '-f',\n"
                  "            'lavfi', '-i', 'sine=f=440:r=44100', '-c:a', 'libmp3lame',\n"
                  "            '-f', 'mp3', '-'], stdout=subprocess.PIPE)\n"
                  "        try:\n"
                  "            while True:\n"
                  "                data = p.stdout.read(4096)\n"
                  "                if not data:\n"
                  "                    break\n"
                  "                self.wfile.write(data)\n"
                  "        except OSError:\n"
                  "            pass\n"
                  "        finally:\n"
                  "            p.kill()\n"
                  "            p.wait()\n"
                  "    def log_message(self, *args):\n"
                  "        pass\n"
                  "http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), H)"
                  ".serve_forever()\n");
        server.process->start("python3", {script, QString::number(port)});
        url = QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(port);
    }
    QVERIFY(server.process->waitForStarted(5000));
    QVERIFY(waitForListener(port, 10000));
    const QString list = writeList(kind + ".m3u8", {url});

    PlayerSandbox box;
    QVERIFY(box.isValid());
    // The list holds the blue clip after the live source.
    QVERIFY(writeFile(box.folder() + "/listdata.txt", (clip("blue.mp4") + "\n").toUtf8()));
    QProcess* player = box.start({list});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    if (kind == "hls")
        QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), 15000);
    QElapsedTimer playing;
    playing.start();
    while (playing.elapsed() < 60000) {
        QVERIFY2(!isBlue(PlayerSandbox::videoCentre(window)),
                 qPrintable(QStringLiteral("advanced after %1 ms").arg(playing.elapsed())));
        QVERIFY(player->state() == QProcess::Running);
        QTest::qWait(1000);
    }
    if (kind == "hls")
        QVERIFY(isRed(PlayerSandbox::videoCentre(window)));
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    // The live source is still the playing entry.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             (clip("blue.mp4") + "\r\n" + list + "\r\n").toUtf8());
}

QTEST_MAIN(StreamsE2E)
#include "tst_e2e_streams.moc"
