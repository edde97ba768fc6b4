// Measures how long a command takes from its start to the first frame of a
// solid red clip on screen, and how long a player then takes to close.
//
//   bench_firstframe [--close] [--runs N] -- COMMAND [ARGS...]
//
// Prints one line per run: "firstframe_ms=<n>" (and "close_ms=<n>" with
// --close, the time from asking the window to close, as a user would with
// Alt+F4, until the process has ended). Exits non-zero when a run failed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

bool redOnScreen(QScreen* screen) {
    const QImage img = screen->grabWindow(0).toImage().scaled(192, 108);
    int red = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 70 && c.blue() < 70)
                ++red;
        }
    }
    return red > 50;
}

QString activeWindowOf(qint64 pid) {
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n').value(0).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool measureClose = false;
    int runs = 1;
    while (!args.isEmpty() && args.first() != "--") {
        const QString a = args.takeFirst();
        if (a == "--close")
            measureClose = true;
        else if (a == "--runs" && !args.isEmpty())
            runs = args.takeFirst().toInt();
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_firstframe [--close] [--runs N] -- COMMAND...\n");
        return 2;
    }
    args.removeFirst();
    const QString program = args.takeFirst();
    QScreen* screen = QGuiApplication::primaryScreen();
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, args);
        bool seen = false;
        while (t.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
            if (redOnScreen(screen)) {
                seen = true;
                break;
            }
            QThread::msleep(5);
        }
        if (!seen) {
            std::printf("firstframe_ms=failed\n");
            ++failures;
        } else {
            std::printf("firstframe_ms=%lld\n", static_cast<long long>(t.elapsed()));
        }
        if (measureClose && seen) {
            const QString window = activeWindowOf(p.processId());
            QElapsedTimer c;
            c.start();
            QProcess::execute("xdotool", {"windowactivate", "--sync", window, "key",
                                          "--clearmodifiers", "alt+F4"});
            if (p.waitForFinished(60000))
                std::printf("close_ms=%lld\n", static_cast<long long>(c.elapsed()));
            else
                std::printf("close_ms=failed\n"), ++failures;
        }
        std::fflush(stdout);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        QThread::msleep(300);
    }
    return failures == 0 ? 0 : 1;
}
