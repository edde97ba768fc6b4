// The longest stall of a running player's event loop while a slow or
// unplayable source loads. The player (a copy of the binary given) runs on
// the session bus; a 10 ms timer here asks it for its playback status over
// D-Bus, which it answers from its event loop, and the worst lateness of an
// answer (time from the timer's due moment to the reply) is the stall. Each
// row opens one source through OpenUri and probes for `window_ms`. Local
// rows play a playlist of their own and probe while the player loads one
// entry after another: Next every 0.5 s over short clips, the same with
// damaged files among them, and the pointer moving over the playlist (each
// entry it rests on loads the hover preview). A last row asks for SIGTERM
// 1 s into a silent source's load and times the exit. Goal: at most 50 ms
// worst lateness, beside the idle lateness probed before each row.
//
// Usage: bench_loadstall VELUMO_BINARY [WINDOW_MS]   (on a display, with a
// session bus: dbus-run-session)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.velumo");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Waits while the event loop runs (sleeping between events), at most
// `msec`, until `done`; `wake`, when given, ends each nap early.
bool waitFor(const std::function<bool()>& done, int msec, QObject* wake = nullptr,
             const char* wakeSignal = nullptr) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        const qint64 left = msec - timer.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, 5)), &loop, &QEventLoop::quit);
        if (wake)
            QObject::connect(wake, wakeSignal, &loop, SLOT(quit()));
        loop.exec();
    }
    return true;
}

void pause(int msec) {
    waitFor([] { return false; }, msec);
}

// Servers on 127.0.0.1: `silent` accepts and sends nothing; `stalling`
// sends an MP3 (a file) 8 s after the request.
class Servers : public QObject {
public:
    explicit Servers(const QByteArray& mp3) : m_mp3(mp3) {
        m_silent.listen(QHostAddress::LocalHost, 0);
        m_stalling.listen(QHostAddress::LocalHost, 0);
        connect(&m_silent, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_silent.nextPendingConnection())
                m_held.push_back(s);
        });
        connect(&m_stalling, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_stalling.nextPendingConnection()) {
                m_held.push_back(s);
                QTimer::singleShot(8000, s, [this, s] {
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
                    s->write(m_mp3);
                });
            }
        });
    }
    QString silentUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/radio").arg(m_silent.serverPort());
    }
    QString stallingUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/radio.mp3").arg(m_stalling.serverPort());
    }

private:
    QByteArray m_mp3;
    QTcpServer m_silent;
    QTcpServer m_stalling;
    std::vector<QTcpSocket*> m_held;
};

bool writeText(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = ("#EXTM3U\n" + lines.join(QLatin1Char('\n')) + "\n").toUtf8();
    return file.write(text) == text.size() && file.flush();
}

// One running player in its own folder, with `list` as its playlist,
// started with `args`.
class Player {
public:
    explicit Player(const QString& binary, const QStringList& list = {},
                    const QStringList& args = {}) {
        const QString exe = m_dir.filePath(QStringLiteral("velumo"));
        QFile::copy(binary, exe);
        if (!list.isEmpty()) {
            QFile file(m_dir.filePath(QStringLiteral("listdata.txt")));
            const QByteArray text = (list.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
                std::fprintf(stderr, "cannot write the playlist\n");
        }
        QDir(m_dir.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(exe, args);
    }
    ~Player() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return waitFor([bus] { return bus && bus->isServiceRegistered(kService).value(); }, 30000);
    }
    QProcess& process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

void openUri(const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"),
        QStringLiteral("OpenUri"));
    call << QUrl::fromLocalFile(path).toString();
    // Not awaited: a player that loads while it answers would hold it.
    QDBusConnection::sessionBus().asyncCall(call, 30000);
}

void callPlayer(const QString& method) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
    QDBusConnection::sessionBus().asyncCall(call, 30000);
}

// What a program prints, when it ends within 10 s.
QString output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Moves the pointer over the rows of the player's playlist, one every
// 300 ms, in a walk that comes back to rows shown before.
class Hover {
public:
    explicit Hover(qint64 pid) {
        const QString window = output(QStringLiteral("xdotool"),
                                      {"search", "--onlyvisible", "--pid", QString::number(pid)})
                                   .section(QLatin1Char('\n'), 0, 0);
        const QString info = output(QStringLiteral("xwininfo"), {"-id", window});
        const auto value = [&info](const char* key) {
            const qsizetype at = info.indexOf(QLatin1String(key));
            return at < 0 ? -1
                          : info.mid(at + qstrlen(key))
                                .section(QLatin1Char('\n'), 0, 0)
                                .trimmed()
                                .toInt();
        };
        const int x = value("Absolute upper-left X:");
        const int y = value("Absolute upper-left Y:");
        const int width = value("Width:");
        m_valid = x >= 0 && y >= 0 && width > 0;
        // The playlist fills the top of the file panel at the window's right
        // edge, under the Now / Up / Down buttons; rows are 18 px high.
        m_x = x + width - 100;
        m_y = y + 33;
    }
    bool valid() const { return m_valid; }
    void operator()(qint64 elapsedMs) {
        if (elapsedMs < m_due)
            return;
        m_due += 300;
        ++m_step;
        const int row = (m_step * 7 + m_step / 3) % 17;
        QProcess::startDetached(QStringLiteral("xdotool"), {"mousemove", QString::number(m_x),
                                                            QString::number(m_y + row * 18)});
    }

private:
    bool m_valid = false;
    int m_x = 0;
    int m_y = 0;
    qint64 m_due = 0;
    int m_step = 0;
};

// The worst lateness, in ms, of a reply to a status request issued every
// 10 ms, over `windowMs`; `act`, when given, is called between requests
// with the time since the start.
qint64 probe(int windowMs, const std::function<void(qint64)>& act = {}) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QElapsedTimer clock;
    clock.start();
    qint64 worst = 0;
    qint64 due = 10;
    while (clock.elapsed() < windowMs) {
        if (act)
            act(clock.elapsed());
        const qint64 now = clock.elapsed();
        if (now < due) {
            pause(static_cast<int>(due - now));
            continue;
        }
        const QDBusPendingCall reply = QDBusConnection::sessionBus().asyncCall(ask, 30000);
        QDBusPendingCallWatcher watcher(reply);
        // The servers here keep running while the answer is awaited.
        const bool answered = waitFor([&reply] { return reply.isFinished(); }, 30000, &watcher,
                                      SIGNAL(finished(QDBusPendingCallWatcher*)));
        const qint64 late = clock.elapsed() - due;
        if (answered && !reply.isError())
            worst = std::max(worst, late);
        due = std::max(due + 10, clock.elapsed());
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_loadstall VELUMO_BINARY [WINDOW_MS]\n");
        return 2;
    }
    const QString binary = args.at(1);
    const int windowMs = args.size() > 2 ? args.at(2).toInt() : 12000;
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus (run through dbus-run-session)\n");
        return 2;
    }

    QTemporaryDir work;
    const QString mp3 = work.filePath(QStringLiteral("tone.mp3"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=20", mp3}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QFile mp3File(mp3);
    mp3File.open(QIODevice::ReadOnly);
    Servers servers(mp3File.readAll());

    const QString fifo = work.filePath(QStringLiteral("fifo.mp3"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QStringList deadLocal;
    QStringList deadUrls;
    for (int i = 0; i < 10000; ++i) {
        deadLocal.append(work.filePath(QStringLiteral("gone/%1.mp3").arg(i)));
        deadUrls.append(QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(i));
    }
    struct Row {
        const char* name;
        QString path;
    };
    const auto list = [&](const QString& name, const QStringList& lines) {
        const QString path = work.filePath(name);
        writeText(path, lines);
        return path;
    };
    const std::vector<Row> rows = {
        {"silent radio (.m3u8 entry)", list("silent.m3u8", {servers.silentUrl()})},
        {"radio stalling 8 s", list("stalling.m3u8", {servers.stallingUrl()})},
        {".m3u8 listing itself", list("self.m3u8", {"self.m3u8"})},
        {"two .m3u8 listing each other", list("ping.m3u8", {"pong.m3u8"})},
        {"FIFO through an .m3u8", list("fifo.m3u8", {fifo})},
        {"10,000 dead local entries", list("dead.m3u8", deadLocal)},
        {"10,000 dead URLs", list("deadurls.m3u8", deadUrls)},
    };
    list("pong.m3u8", {"ping.m3u8"});

    int rc = 0;
    for (const Row& row : rows) {
        Player player(binary);
        if (!player.ready()) {
            std::printf("%-32s no player on the bus\n", row.name);
            rc = 1;
            continue;
        }
        pause(1000);
        const qint64 idle = probe(500);
        openUri(row.path);
        const qint64 worst = probe(windowMs);
        std::printf("%-32s worst_lateness_ms=%lld (idle %lld)\n", row.name,
                    static_cast<long long>(worst), static_cast<long long>(idle));
        std::fflush(stdout);
    }

    // Local files: twenty short clips, and the same with damaged files
    // (cut short, or no media at all) between them.
    const QString clip = work.filePath(QStringLiteral("clip.mp4"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v",        "error",
                           "-f",        "lavfi",
                           "-i",        "testsrc=size=640x360:rate=25:duration=3",
                           "-f",        "lavfi",
                           "-i",        "sine=f=440:d=3",
                           "-c:v",      "libx264",
                           "-preset",   "veryfast",
                           "-pix_fmt",  "yuv420p",
                           "-c:a",      "aac",
                           "-shortest", clip}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QFile clipFile(clip);
    clipFile.open(QIODevice::ReadOnly);
    const QByteArray clipBytes = clipFile.readAll();
    QStringList clips;
    QStringList mixed;
    for (int i = 0; i < 20; ++i) {
        const QString name = work.filePath(QStringLiteral("clip%1.mp4").arg(i));
        QFile::copy(clip, name);
        clips.append(name);
        mixed.append(name);
        QByteArray damaged;
        switch (i % 3) {
        case 0: // cut short: the index at the end is missing
            damaged = clipBytes.left(clipBytes.size() / 2);
            break;
        case 1: // only the start of the header
            damaged = clipBytes.left(64);
            break;
        default: // no media at all
            for (int b = 0; b < 200000; ++b)
                damaged.append(static_cast<char>((b * 7919 + i) % 251));
        }
        const QString bad = work.filePath(QStringLiteral("damaged%1.mp4").arg(i));
        QFile out(bad);
        if (out.open(QIODevice::WriteOnly) && out.write(damaged) == damaged.size())
            mixed.append(bad);
    }
    struct LocalRow {
        const char* name;
        QStringList list;
        bool hover;
    };
    const std::vector<LocalRow> localRows = {
        {"Next every 0.5 s, short clips", clips, false},
        {"Next every 0.5 s, damaged files", mixed, false},
        {"hover previews over the list", clips, true},
    };
    for (const LocalRow& row : localRows) {
        Player player(binary, row.list, {row.list.front()});
        if (!player.ready()) {
            std::printf("%-32s no player on the bus\n", row.name);
            rc = 1;
            continue;
        }
        pause(2000);
        const qint64 idle = probe(500);
        std::function<void(qint64)> act;
        if (row.hover) {
            auto hover = std::make_shared<Hover>(player.process().processId());
            if (!hover->valid()) {
                std::printf("%-32s no player window\n", row.name);
                rc = 1;
                continue;
            }
            act = [hover](qint64 elapsed) { (*hover)(elapsed); };
        } else {
            act = [due = qint64(0)](qint64 elapsed) mutable {
                if (elapsed < due)
                    return;
                due += 500;
                callPlayer(QStringLiteral("Next"));
            };
        }
        const qint64 worst = probe(windowMs, act);
        std::printf("%-32s worst_lateness_ms=%lld (idle %lld)\n", row.name,
                    static_cast<long long>(worst), static_cast<long long>(idle));
        std::fflush(stdout);
    }
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "0", "0"});

    {
        Player player(binary);
        if (player.ready()) {
            pause(1000);
            openUri(rows.front().path);
            pause(1000);
            QElapsedTimer sinceSignal;
            sinceSignal.start();
            ::kill(static_cast<pid_t>(player.process().processId()), SIGTERM);
            const bool ended = player.process().waitForFinished(30000);
            std::printf("%-32s exit_after_sigterm_ms=%lld%s\n", "SIGTERM during a silent load",
                        static_cast<long long>(sinceSignal.elapsed()), ended ? "" : " (not ended)");
        } else {
            rc = 1;
        }
    }
    return rc;
}
