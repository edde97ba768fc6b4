/*
 * Tests the PulseAudio level meter against private PulseAudio servers started by the tests, fed
 * with tone files whose peaks are known in advance. PulseServer runs pulseaudio in its own
 * temporary folder and environment, queries it through pactl and plays files on it through pacat;
 * a test that needs a server skips itself when pulseaudio is not installed. initTestCase writes
 * the stereo and mono tones once. Most tests then start a meter on a server's address, play a tone
 * and poll peaks() until the readings match the tone or fall to zero. Other tests aim the meter at
 * no socket, at a socket that drops every connection, or at a server frozen with SIGSTOP.
 * serverSocketPath is checked on its own against set and unset environment variables.
 */
#include "platform/audio/PulseMeter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <signal.h>
#include <vector>

using namespace velumo;

namespace {

// The sample rate of the tone files and of pacat's playback; it matches the rate=48000 written
// into the server's configuration.
constexpr int kRate = 48000;
// Bound for every polled wait, and for how long start() waits for the server to answer; the
// failure text in start() states 8 s, so it has to change along with this value.
constexpr int kWaitMs = 8000;

// A private PulseAudio server on a socket in a temporary folder of its
// own, whose default sink is a stereo null sink taking float samples.
class PulseServer {
public:
    // m_dir is copied from m_folder's path, which depends on m_folder being declared before m_dir,
    // since members are initialised in declaration order.
    PulseServer() : m_dir(m_folder.path()) {}
    // Killing the server on destruction means no pulseaudio process outlives a test, even when a
    // QVERIFY returns from the test early.
    ~PulseServer() { stop(); }

    // A started server; null, with the reason in `whyNot`, when pulseaudio
    // is not installed or did not start (the test is then skipped).
    static std::unique_ptr<PulseServer> startPrivate(QString* whyNot) {
        // Checked before construction, so no temporary folder is made when there is nothing to
        // run.
        if (program().isEmpty()) {
            *whyNot = QStringLiteral("pulseaudio is not installed (scripts/deps.sh installs it)");
            return nullptr;
        }
        auto server = std::make_unique<PulseServer>();
        if (!server->start()) {
            *whyNot = QStringLiteral("no PulseAudio server could be started: ") + server->error();
            return nullptr;
        }
        return server;
    }

    // The path is the socket= path that start() writes into the configuration, so pactl, pacat and
    // the meter reach this server and no other.
    QString address() const { return QStringLiteral("unix:") + m_dir + QStringLiteral("/native"); }
    QString error() const { return m_error; }

    // Can be called again after stop(): it rewrites the configuration in the same folder, so the
    // restarted server keeps the same address().
    bool start() {
        QFile config(m_dir + QStringLiteral("/default.pa"));
        if (!config.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the server's configuration"));
        // A null sink discards what it plays, and the meter reads its monitor; its format and rate
        // match the tone files written by writeTone.
        config.write("load-module module-null-sink sink_name=stereo format=float32le rate=48000 "
                     "channels=2\n");
        // auth-anonymous lets any client connect on this socket without a cookie file.
        config.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                     m_dir.toUtf8() + "/native\n");
        // The meter follows the default sink, so the test sink is made the default.
        config.write("set-default-sink stereo\n");
        config.close();
        m_server.setProcessEnvironment(environment());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default configuration script and -F loads the one written above. The server
        // stays in the foreground, never exits when idle, and writes no PID file. Its log goes to
        // stderr, which is merged with stdout, so readAll() can report why it ended.
        m_server.start(m_program,
                       {"-n", "-F", config.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                        "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"});
        if (!m_server.waitForStarted(5000))
            return fail(QStringLiteral("pulseaudio did not start: ") + m_server.errorString());
        QElapsedTimer waited;
        waited.start();
        // A running process does not yet mean an open socket, so this polls `pactl info` every 100
        // ms until the server answers.
        while (waited.elapsed() < kWaitMs) {
            // A server that has already exited, for instance after a bad configuration, fails at
            // once with its log rather than after the full 8 s.
            if (m_server.state() != QProcess::Running)
                return fail(QStringLiteral("pulseaudio ended: ") +
                            QString::fromLocal8Bit(m_server.readAll()));
            if (ctl({"info"}))
                return true;
            // qWait keeps the event loop turning, so meters and timers already made by the test
            // keep running while this waits.
            QTest::qWait(100);
        }
        return fail(QStringLiteral("pulseaudio did not answer within 8 s"));
    }

    // Returns at once when the server never started or has already ended, so the destructor can
    // follow an explicit stop().
    void stop() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // A server left frozen by pause() is continued before it is killed and waited for.
        resume();
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    // SIGSTOP freezes the process but leaves its socket open, so connected clients stay connected
    // and get no answers: a hung server.
    void pause() { ::kill(static_cast<pid_t>(m_server.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT); }

    // Runs pactl against the server; true when it succeeded.
    bool ctl(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(environment());
        // environment() removes PULSE_SERVER, so only the -s address picks the server.
        p.start(QStringLiteral("pactl"), QStringList{"-s", address()} + args);
        // A timeout after 5 s, a crash and a nonzero exit code all give false.
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    // pactl's output against the server (in the C locale); empty on failure.
    QString ctlOutput(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = environment();
        // With LC_ALL=C, pactl prints its labels such as "Source Output #" and "Corked: "
        // untranslated, and meterCorked() searches for exactly those.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), QStringList{"-s", address()} + args);
        if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Whether the meter's recording stream exists and is corked: "yes" or
    // "no", empty while there is none.
    QString meterCorked() {
        const QString all = ctlOutput({"list", "source-outputs"});
        // Splitting at each "Source Output #" header leaves one stream per piece; only the piece
        // that names the meter's stream is read.
        for (const QString& output : all.split(QStringLiteral("Source Output #"))) {
            if (!output.contains(QStringLiteral("Velumo level meter")))
                continue;
            const qsizetype at = output.indexOf(QStringLiteral("Corked: "));
            if (at >= 0)
                return output.mid(at + 8, output.indexOf(u'\n', at) - at - 8).trimmed();
        }
        // Also empty when pactl fails, because ctlOutput() then returns nothing to split.
        return {};
    }

    // Plays raw float samples from `file` on the default sink.
    void play(QProcess& player, const QString& file, int channels) {
        // The caller owns `player` and kills it to stop the sound; otherwise pacat plays the whole
        // file, which is 20 s for the tones written in initTestCase.
        player.setProcessEnvironment(environment());
        player.start(QStringLiteral("pacat"),
                     {"-s", address(), "--playback", "--raw", "--format=float32le",
                      QStringLiteral("--rate=%1").arg(kRate),
                      QStringLiteral("--channels=%1").arg(channels), file});
    }

    static QString program() {
        // Empty when no pulseaudio executable is found on PATH, which tests use to skip
        // themselves.
        return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    }

private:
    bool fail(const QString& why) {
        m_error = why;
        return false;
    }
    // HOME, the config, runtime and state folders all point into the temporary folder, so the
    // private server and its clients keep their files there. PULSE_SERVER is removed so only the
    // explicit address counts, and the D-Bus session address is removed so no session bus is
    // found.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir + QStringLiteral("/state"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    QTemporaryDir m_folder;
    QString m_dir;
    // Looked up once for each server; start() runs this path.
    QString m_program = program();
    QProcess m_server;
    QString m_error;
};

// Writes `seconds` of a 1 kHz sine as raw float samples, one amplitude per
// channel. At 48 kHz a sample falls on every crest, so the peaks are the
// amplitudes exactly.
bool writeTone(const QString& path, const std::vector<float>& amplitudes, int seconds) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::vector<float> frames;
    frames.reserve(static_cast<size_t>(kRate) * amplitudes.size());
    // One second is built: 48000 frames, with one sample per channel in each frame, in channel
    // order. n = 12 gives sin(π/2) = 1, so the stereo tone's left sample is exactly 0.5 there; n =
    // 36 gives −1.
    for (int n = 0; n < kRate; ++n) {
        const double s = std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate);
        for (float a : amplitudes)
            frames.push_back(static_cast<float>(a * s));
    }
    const QByteArray second(reinterpret_cast<const char*>(frames.data()),
                            static_cast<qsizetype>(frames.size() * sizeof(float)));
    // The same second is written `seconds` times; any short write fails the whole call.
    for (int i = 0; i < seconds; ++i) {
        if (f.write(second) != second.size())
            return false;
    }
    return true;
}

bool near(float a, float b) {
    // A measured peak counts as equal to an amplitude within 0.01: 0.495 passes for 0.5 and 0.485
    // does not. Silence is compared exactly with == in the tests.
    return std::fabs(a - b) < 0.01f;
}

// Ticks every 100 ms as the main window's meter timer does, reading the
// meter, and keeps the longest gap between two ticks.
class TickWatch {
public:
    explicit TickWatch(const IAudioMeter& meter) {
        m_timer.setInterval(100);
        // The first tick only starts the clock, so gaps are measured from the second tick on. A
        // peaks() call that blocks, or a stalled event loop, shows up as a gap well over 100 ms.
        QObject::connect(&m_timer, &QTimer::timeout, [this, &meter] {
            // The result is discarded: the point is that the call takes place on each tick, and
            // its own duration counts in the gap.
            meter.peaks();
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.restart());
            else
                m_clock.start();
        });
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

// QTest runs the private slots in declaration order. initTestCase runs first and writes the tone
// files that the other tests play.
class TestPulseMeter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutServerShowsSilenceAndStopsAtOnce();
    void unreachableServerIsTriedEverMoreRarely();
    void serverThatAppearsLaterIsReadSoon();
    void serverSocketPath_data();
    void serverSocketPath();
    void measuresThePeaksOfTheDefaultSink();
    void followsTheDefaultSinkAndShowsOneChannelInBoth();
    void hungOrStoppedServerGivesZeroWithoutBlocking();
    void noticeOfSoundComesOnceWhenSoundStarts();
    void monitorIsCorkedWhileTheSinkPlaysNothing();

private:
    // Holds the tone files and the socket paths used by the tests for the whole run.
    QTemporaryDir m_dir;
    QString m_stereoTone;
    QString m_monoTone;
};

void TestPulseMeter::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_stereoTone = m_dir.filePath("stereo.raw");
    m_monoTone = m_dir.filePath("mono.raw");
    // The tones last 20 s, longer than any wait in a test. Left 0.5 and right 0.25 tell the
    // channels apart, and the mono tone's 0.3 differs from both.
    QVERIFY(writeTone(m_stereoTone, {0.5f, 0.25f}, 20));
    QVERIFY(writeTone(m_monoTone, {0.3f}, 20));
}

void TestPulseMeter::withoutServerShowsSilenceAndStopsAtOnce() {
    // No file exists at this path, so every connection attempt fails.
    const QString nowhere = QStringLiteral("unix:") + m_dir.filePath("no-such-socket");
    PulseMeter meter(nowhere.toUtf8().constData());
    // The meter has to read zero on both sides while it cannot connect; it is destroyed at the end
    // of the scope without ever having connected.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QCOMPARE(meter.peaks().left, 0.0f);
        QCOMPARE(meter.peaks().right, 0.0f);
    }
}

void TestPulseMeter::unreachableServerIsTriedEverMoreRarely() {
    // A socket that takes each connection and closes it at once: never a
    // server the meter can talk to.
    QLocalServer socket;
    const QString path = m_dir.filePath("closing-socket");
    QVERIFY2(socket.listen(path), qPrintable(socket.errorString()));
    int attempts = 0;
    // The connection count is kept by this lambda, which runs on the test's event loop; QTRY and
    // qWait keep that loop turning.
    connect(&socket, &QLocalServer::newConnection, &socket, [&] {
        while (QLocalSocket* c = socket.nextPendingConnection()) {
            ++attempts;
            c->abort();
            c->deleteLater();
        }
    });
    QElapsedTimer clock;
    clock.start();
    auto meter = std::make_unique<PulseMeter>(("unix:" + path).toUtf8().constData());
    // The clock started before the meter, so the 4.5 s window counts from the meter's creation.
    QTRY_VERIFY_WITH_TIMEOUT(attempts >= 1, kWaitMs);
    // Tried at once, then 1 s and 3 s later (the waits double): at most
    // three attempts in the first 4.5 s, where a fixed 1 s wait makes five.
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 4500 - clock.elapsed())));
    // The count is taken before the meter is destroyed, so no attempt made during destruction is
    // counted.
    const int seen = attempts;
    meter.reset();
    // Two is accepted as well as three, which leaves room for the timing of the first attempt.
    QVERIFY2(seen >= 2 && seen <= 3, qPrintable(QString::number(seen)));
}

// A server that starts after the meter has tried for a while (its retries
// are 16 s apart by then) is read within a few seconds of its start.
void TestPulseMeter::serverThatAppearsLaterIsReadSoon() {
    if (PulseServer::program().isEmpty())
        QSKIP("pulseaudio is not installed (scripts/deps.sh installs it)");
    // The server is built but not started, so its address names a socket that does not exist yet.
    PulseServer server;
    PulseMeter meter(server.address().toUtf8().constData());
    // The meter tries for 16 s against the missing socket and reads zero meanwhile.
    QTest::qWait(16000);
    QCOMPARE(meter.peaks().left, 0.0f);
    QVERIFY2(server.start(), qPrintable(server.error()));
    QProcess player;
    server.play(player, m_stereoTone, 2);
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Allows 10 s, more than kWaitMs, because this bound covers reaching the server as well as
    // reading the tone.
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f) && near(meter.peaks().right, 0.25f),
                             10000);
    // start() returns only once pactl gets an answer, so the time logged counts from the moment
    // the server could answer.
    qInfo("peaks read %lld ms after the server answered", sinceStart.elapsed());
    player.kill();
    player.waitForFinished(5000);
}

void TestPulseMeter::serverSocketPath_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("pulseServer");
    QTest::addColumn<QString>("pulseRuntime");
    QTest::addColumn<QString>("xdgRuntime");
    QTest::addColumn<QString>("socket");
    // Columns: the address given, $PULSE_SERVER, $PULSE_RUNTIME_PATH,
    // $XDG_RUNTIME_DIR (empty: unset), the socket file to watch.
    const auto row = [](const char* name, const char* server, const char* pulseServer,
                        const char* pulseRuntime, const char* xdgRuntime, const char* socket) {
        QTest::newRow(name) << QString(server) << QString(pulseServer) << QString(pulseRuntime)
                            << QString(xdgRuntime) << QString(socket);
    };
    row("unix address", "unix:/s/native", "", "", "/x", "/s/native");
    row("bare path", "/s/native", "", "", "", "/s/native");
    row("machine id", "{0123abc}unix:/s/native", "", "", "", "/s/native");
    row("network", "tcp:host:4713", "", "", "/x", "");
    // The tcp entry is passed over, and the {id} prefix is dropped from the next entry, giving
    // /a/native.
    row("list, first socket", "tcp:host {id}unix:/a/native /b/native", "", "", "", "/a/native");
    // With no address given, $PULSE_SERVER is used ahead of the runtime folders.
    row("from PULSE_SERVER", "", "unix:/e/native", "/r", "/x", "/e/native");
    row("PULSE_SERVER over the network", "", "tcp:host", "/r", "/x", "");
    // $PULSE_RUNTIME_PATH plus "/native" is used ahead of $XDG_RUNTIME_DIR.
    row("runtime path", "", "", "/r", "/x", "/r/native");
    // $XDG_RUNTIME_DIR plus "/pulse/native" is the last place tried.
    row("user's runtime folder", "", "", "", "/x", "/x/pulse/native");
    row("nowhere known", "", "", "", "", "");
}

void TestPulseMeter::serverSocketPath() {
    QFETCH(QString, server);
    QFETCH(QString, pulseServer);
    QFETCH(QString, pulseRuntime);
    QFETCH(QString, xdgRuntime);
    QFETCH(QString, socket);
    const QList<std::pair<const char*, QString>> variables{{"PULSE_SERVER", pulseServer},
                                                           {"PULSE_RUNTIME_PATH", pulseRuntime},
                                                           {"XDG_RUNTIME_DIR", xdgRuntime}};
    // The old values are kept, with nullopt separating an unset variable from one set to an empty
    // value, so each can be restored as it was.
    QList<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : variables) {
        saved.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        // An empty column means the variable is unset, not set to an empty string.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    const std::string found = PulseMeter::serverSocketPath(server.toStdString());
    // The variables are restored before QCOMPARE, which returns on failure, so a failing row
    // leaves the environment as it found it for later rows and tests.
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    QCOMPARE(QString::fromStdString(found), socket);
}

void TestPulseMeter::measuresThePeaksOfTheDefaultSink() {
    QString whyNot;
    const std::unique_ptr<PulseServer> server = PulseServer::startPrivate(&whyNot);
    if (!server)
        QSKIP(qPrintable(whyNot));
    PulseMeter meter(server->address().toUtf8().constData());

    // A quiet sink: the monitor delivers silence.
    QTest::qWait(500);
    QCOMPARE(meter.peaks().left, 0.0f);

    QProcess player;
    server->play(player, m_stereoTone, 2);
    // Matching 0.5 on the left and 0.25 on the right shows the channels are read in the right
    // order.
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f) && near(meter.peaks().right, 0.25f),
                             kWaitMs);
    player.kill();
    player.waitForFinished(5000);
    // Once the player is killed, the readings have to reach exactly zero, not merely near it.
    QTRY_VERIFY_WITH_TIMEOUT(meter.peaks().left == 0.0f && meter.peaks().right == 0.0f, kWaitMs);
}

void TestPulseMeter::followsTheDefaultSinkAndShowsOneChannelInBoth() {
    QString whyNot;
    const std::unique_ptr<PulseServer> server = PulseServer::startPrivate(&whyNot);
    if (!server)
        QSKIP(qPrintable(whyNot));
    PulseMeter meter(server->address().toUtf8().constData());
    // Tones play one at a time: the server moves the streams of the old
    // default sink to the new one.
    QProcess stereo;
    server->play(stereo, m_stereoTone, 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f), kWaitMs);
    stereo.kill();
    stereo.waitForFinished(5000);

    // A one-channel sink becomes the default.
    QVERIFY(server->ctl({"load-module", "module-null-sink", "sink_name=mono", "format=float32le",
                         "rate=48000", "channels=1"}));
    QVERIFY(server->ctl({"set-default-sink", "mono"}));
    QProcess mono;
    server->play(mono, m_monoTone, 1);
    // The one channel is shown on both sides: 0.3 left and 0.3 right.
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.3f) && near(meter.peaks().right, 0.3f),
                             kWaitMs);
    mono.kill();
    mono.waitForFinished(5000);

    // Back to the stereo sink.
    QVERIFY(server->ctl({"set-default-sink", "stereo"}));
    // The killed QProcess is started again with the stereo tone.
    server->play(stereo, m_stereoTone, 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f) && near(meter.peaks().right, 0.25f),
                             kWaitMs);
    stereo.kill();
    stereo.waitForFinished(5000);
}

void TestPulseMeter::hungOrStoppedServerGivesZeroWithoutBlocking() {
    QString whyNot;
    const std::unique_ptr<PulseServer> server = PulseServer::startPrivate(&whyNot);
    if (!server)
        QSKIP(qPrintable(whyNot));
    auto meter = std::make_unique<PulseMeter>(server->address().toUtf8().constData());
    // The TickWatch runs alongside all the steps below, so a tick held up by any of them widens
    // the longest gap.
    TickWatch ticks(*meter);
    QProcess player;
    server->play(player, m_stereoTone, 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter->peaks().left, 0.5f), kWaitMs);

    // A server that stops answering: the bars fall to zero.
    server->pause();
    QTRY_VERIFY_WITH_TIMEOUT(meter->peaks().left == 0.0f && meter->peaks().right == 0.0f, kWaitMs);
    // The readings are checked to stay at zero for another second while the server is frozen.
    QTest::qWait(1000);
    QCOMPARE(meter->peaks().left, 0.0f);
    server->resume();
    QTRY_VERIFY_WITH_TIMEOUT(near(meter->peaks().left, 0.5f), kWaitMs);

    // A server that has gone, then comes back on the same address.
    server->stop();
    // Killing the server ends pacat's connection; waiting for pacat keeps it from running into the
    // restart.
    player.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(meter->peaks().left == 0.0f && meter->peaks().right == 0.0f, kWaitMs);
    // Restarted in the same folder, so the meter's address names the new server.
    QVERIFY2(server->start(), qPrintable(server->error()));
    QProcess again;
    server->play(again, m_stereoTone, 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter->peaks().left, 0.5f) && near(meter->peaks().right, 0.25f),
                             kWaitMs);
    // The gap is only logged, not checked against a limit.
    qInfo("longest gap between two 100 ms meter ticks: %lld ms", ticks.longestGapMs());

    // Stopping the meter while the server hangs does not wait for it.
    server->pause();
    QTest::qWait(300);
    // If destroying the meter waited for the frozen server, the test would stop here.
    meter.reset();
    server->resume();
    again.kill();
    again.waitForFinished(5000);
}

void TestPulseMeter::noticeOfSoundComesOnceWhenSoundStarts() {
    QString whyNot;
    const std::unique_ptr<PulseServer> server = PulseServer::startPrivate(&whyNot);
    if (!server)
        QSKIP(qPrintable(whyNot));
    PulseMeter meter(server->address().toUtf8().constData());
    // The callback's counters are atomic, so they can be read here whichever thread runs the
    // callback.
    std::atomic<int> notices{0};
    std::atomic<float> leftAtNotice{-1.0f};
    meter.watchForSound(0.1f, [&] {
        // By the time the callback runs, peaks() already shows the sound: the left reading is
        // checked to be near 0.5.
        leftAtNotice = meter.peaks().left;
        ++notices;
    });
    QTest::qWait(500);
    // Silence below the 0.1 threshold gives no notice.
    QCOMPARE(notices.load(), 0);

    QProcess player;
    server->play(player, m_stereoTone, 2);
    QTRY_COMPARE_WITH_TIMEOUT(notices.load(), 1, kWaitMs);
    QVERIFY2(near(leftAtNotice, 0.5f), qPrintable(QString::number(leftAtNotice)));
    QTest::qWait(300);
    // Still one notice 300 ms later: one arming gives one notice, although the sound goes on.
    QCOMPARE(notices.load(), 1);

    // Armed while sound plays: given at once.
    meter.watchForSound(0.1f, [&] { ++notices; });
    // No wait comes before this check: arming while the sound is above the threshold calls the
    // callback within watchForSound() itself.
    QCOMPARE(notices.load(), 2);

    // Disarmed: never given.
    player.kill();
    player.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(meter.peaks().left == 0.0f, kWaitMs);
    meter.watchForSound(0.1f, [&] { ++notices; });
    // Armed during silence and then cancelled, so the sound that follows gives no notice and the
    // count stays at 2.
    meter.cancelSoundWatch();
    QProcess again;
    server->play(again, m_stereoTone, 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f), kWaitMs);
    QCOMPARE(notices.load(), 2);
    again.kill();
    again.waitForFinished(5000);
}

void TestPulseMeter::monitorIsCorkedWhileTheSinkPlaysNothing() {
    QString whyNot;
    const std::unique_ptr<PulseServer> server = PulseServer::startPrivate(&whyNot);
    if (!server)
        QSKIP(qPrintable(whyNot));
    PulseMeter meter(server->address().toUtf8().constData());
    // Nothing plays: the meter's stream exists but is corked, so neither
    // the server nor the meter wakes for silence.
    QTRY_COMPARE_WITH_TIMEOUT(server->meterCorked(), QStringLiteral("yes"), kWaitMs);

    QProcess player;
    server->play(player, m_stereoTone, 2);
    // Playback on the sink makes the stream uncorked before the peaks are read.
    QTRY_COMPARE_WITH_TIMEOUT(server->meterCorked(), QStringLiteral("no"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(near(meter.peaks().left, 0.5f), kWaitMs);

    player.kill();
    player.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(server->meterCorked(), QStringLiteral("yes"), kWaitMs);
    // Once corked again, the reading is exactly zero.
    QCOMPARE(meter.peaks().left, 0.0f);
}

// A QCoreApplication without widgets is enough, since these tests make no windows.
QTEST_GUILESS_MAIN(TestPulseMeter)
#include "tst_pulsemeter.moc"
