// Latency of the seek preview: from a pointer move over the seek bar to
// the frame sought for it drawn in the view window. Prints the median and
// the worst of the moves, in milliseconds. A move counts once the view has
// drawn the frame of the seek made for it (or for a later position), not at
// the first frame drawn after it: the preview plays, so that may still be a
// frame from before the seek.
//
// Every tenth move the pointer then rests: the time from that move to the
// frame of the exact seek the rest brings drawn (median and worst), and how
// many of the pictures then shown match the frame at the pointer's position
// (rendered by a second player after an exact seek), or the one after it
// (the preview plays on), more closely than the frame before it.
//
// usage: bench_seekpreview FILE [MOVES]   (needs an X display)

#include "forms/ViewWindow.h"
#include "platform/api/IMediaView.h"
#include "platform/mpv/MpvBackend.h"
#include "playback/Previews.h"
#include "playback/TimeText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace velumo;

namespace {

// Runs the event loop until `done()` holds, checked after each frame the
// view draws for a seek, at most `limitMs`. Returns whether it held.
bool waitForSeekFrame(IMediaView* view, const std::function<bool()>& done, int limitMs) {
    if (done())
        return true;
    QEventLoop loop;
    bool held = false;
    const auto c = QObject::connect(view, &IMediaView::seekFrameDrawn, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return held;
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits, bounded, for `player`'s seek `serial` to finish.
bool waitForSeek(IMediaPlayer& player, SeekSerial serial) {
    QEventLoop loop;
    bool finished = false;
    const auto c =
        QObject::connect(&player, &IMediaPlayer::seekFinished, &loop, [&](SeekSerial done) {
            if (done >= serial) {
                finished = true;
                loop.quit();
            }
        });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return finished;
}

// Loads `file` into `player` and waits, bounded, for the outcome.
bool loadAndWait(IMediaPlayer& player, const QString& file) {
    QEventLoop loop;
    bool loaded = false;
    const auto ok = QObject::connect(&player, &IMediaPlayer::loaded, &loop, [&] {
        loaded = true;
        loop.quit();
    });
    const auto failed =
        QObject::connect(&player, &IMediaPlayer::loadFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    player.loadAsync(file);
    loop.exec();
    QObject::disconnect(ok);
    QObject::disconnect(failed);
    return loaded;
}

// Mean absolute difference per channel (0..255) of two pictures of one size.
double difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 255.0;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> ms) {
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return {n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0, ms.back()};
}

struct Rest {
    MediaTime time = 0;
    QImage shown;
};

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
    std::vector<double> restMs;
    std::vector<Rest> rests;
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        const double x = kBarWidth * (((i * 37) % 97) + 0.5) / 97.0;
        QElapsedTimer t;
        t.start();
        preview.moveOver(seconds, x, kBarWidth);
        // The seek for this move: issued at once, or once the seek in
        // flight has finished.
        SeekSerial wanted = preview.latestSeek();
        const auto drawnForMove = [&] {
            if (wanted == 0)
                wanted = preview.latestSeek();
            return wanted != 0 && view->lastDrawnSeek() >= wanted;
        };
        if (!waitForSeekFrame(view, drawnForMove, 10000)) {
            ++lost;
            continue;
        }
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (i % 10 != 9) {
            pause(150);
            continue;
        }
        // The pointer rests: a later seek than the move's is the rest's.
        const SeekSerial moved = view->lastDrawnSeek();
        const auto drawnForRest = [&] {
            const SeekSerial wanted = preview.latestSeek();
            return wanted > moved && view->lastDrawnSeek() >= wanted;
        };
        if (!waitForSeekFrame(view, drawnForRest, 10000)) {
            ++lost;
            continue;
        }
        const double restElapsed = static_cast<double>(t.nsecsElapsed()) / 1e6;
        restMs.push_back(restElapsed);
        rests.push_back({seekPreviewTime(seconds, x, kBarWidth), view->grab()});
        pause(150);
    }
    preview.leave();
    if (ms.empty()) {
        std::fprintf(stderr, "no frame was drawn\n");
        return 1;
    }

    // The frames at each rest's position, and the ones either side.
    auto reference =
        backend.createPlayer(QStringLiteral("MediaPlayer_ref"), PlayerProfile::Snapshot);
    int exactFrames = 0;
    if (!rests.empty() && loadAndWait(*reference, file)) {
        const MediaTime frame = kUnitsPerSecond / 25;
        for (const Rest& rest : rests) {
            double diffs[3] = {};
            for (int k = 0; k < 3; ++k) {
                const MediaTime at = std::max<MediaTime>(0, rest.time + (k - 1) * frame);
                if (!waitForSeek(*reference, reference->seek(at)))
                    diffs[k] = 255.0;
                else
                    diffs[k] = difference(rest.shown, reference->renderFrame(rest.shown.size()));
            }
            // The preview plays on: the picture grabbed just after the
            // exact frame was drawn may already be the next one.
            const double shown = std::min(diffs[1], diffs[2]);
            if (shown < diffs[0] && shown < 1.0)
                ++exactFrames;
            else
                std::fprintf(stderr, "rest at %.3f s: differences %.2f / %.2f / %.2f\n",
                             static_cast<double>(rest.time) / 1e7, diffs[0], diffs[1], diffs[2]);
        }
    }

    const Figures moveFigures = figures(ms);
    const Figures restFigures = figures(restMs);
    std::printf("moves=%zu\nlost=%d\nmedian_ms=%.1f\nworst_ms=%.1f\n", ms.size(), lost,
                moveFigures.median, moveFigures.worst);
    std::printf("rests=%zu\nrest_exact_median_ms=%.1f\nrest_exact_worst_ms=%.1f\n"
                "rest_exact_frames=%d\n",
                restMs.size(), restFigures.median, restFigures.worst, exactFrames);
    return 0;
}
