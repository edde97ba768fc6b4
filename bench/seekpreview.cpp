// Latency of the seek preview: from a pointer move over the seek bar to the
// sought frame drawn in the view window. Prints the median and the worst of
// the moves, in milliseconds.
//
// usage: bench_seekpreview FILE [MOVES]   (needs an X display)
//
// The first frame the view draws after a move counts as the sought one:
// mpv drops the frames queued before a seek, so nothing older is drawn
// after it.

#include "forms/ViewWindow.h"
#include "platform/IMediaView.h"
#include "platform/MpvBackend.h"
#include "playback/PlayerState.h"
#include "playback/Previews.h"
#include "playback/TimeText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velumo;

namespace {

// Runs the event loop until `view` has drawn a frame, at most `limitMs`.
bool waitForFrame(IMediaView* view, int limitMs) {
    QEventLoop loop;
    bool drawn = false;
    const auto c = QObject::connect(view, &IMediaView::frameDrawn, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return drawn;
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_seekpreview FILE [MOVES]\n");
        return 2;
    }
    const QString file = args.at(1);
    const int moves = args.size() > 2 ? args.at(2).toInt() : 50;

    MpvBackend backend;
    const std::unique_ptr<IMediaPlayer> subPlayer =
        backend.createPlayer(QStringLiteral("MediaPlayer_sub"), PlayerProfile::ViewWindow);
    ViewWindow window(backend, *subPlayer);
    window.move(100, 100);
    window.show();
    pause(500);
    auto* view = window.findChild<IMediaView*>();
    if (!view) {
        std::fprintf(stderr, "no view in the view window\n");
        return 1;
    }

    auto mainPlayer = backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    TimeText timeText(*mainPlayer);
    QTimer timer;
    SeekPreview preview({*subPlayer, timeText, timer, [&] { return window.isVisible(); }});
    preview.enter(file);
    // The file loads asynchronously.
    for (int waited = 0; subPlayer->duration() <= 0 && waited < 10000; waited += 50)
        pause(50);
    const double seconds =
        static_cast<double>(subPlayer->duration()) / static_cast<double>(kUnitsPerSecond);
    if (seconds <= 0.0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }

    // A bar 372 pixels wide; the pointer jumps about it so that every move
    // lands far from the last one.
    constexpr double kBarWidth = 372.0;
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        const double x = kBarWidth * (((i * 37) % 97) + 0.5) / 97.0;
        QElapsedTimer t;
        t.start();
        preview.moveOver(seconds, x, kBarWidth);
        if (waitForFrame(view, 10000))
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        else
            ++lost;
        pause(150);
    }
    preview.leave();
    if (ms.empty()) {
        std::fprintf(stderr, "no frame was drawn\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    std::printf("moves=%zu\nlost=%d\nmedian_ms=%.1f\nworst_ms=%.1f\n", n, lost, median, ms.back());
    return 0;
}
