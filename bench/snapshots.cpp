// Times the snapshot commands on real libmpv, from the command to the file
// written (or, for a chapter run, to the last picture handed over).
//   bench_snapshots full|reduced FILE SECONDS...   one shot per time given
//   bench_snapshots continuous FILE INTERVAL         a run from 0 s
//   bench_snapshots chapter FILE                     twenty pictures
// Prints "shot_ms=<ms>" per shot and "total_ms=<ms>"; pictures go to a
// temporary folder.

#include "snapshots/Snapshots.h"
#include "platform/api/IClipboard.h"
#include "platform/api/IDialogs.h"
#include "platform/api/IKeyState.h"
#include "platform/mpv/MpvBackend.h"
#include "platform/mpv/PlayerFrameSource.h"
#include "playback/Playlist.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/IBusyState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <clocale>
#include <cstdio>

using namespace velumo;

namespace {

// Loads `path` into `player`, running a local event loop until it has
// loaded or failed (at most 20 s); true when it loaded.
bool loadAndWait(IMediaPlayer& player, const QString& path) {
    // The handlers are connected before loadAsync() is called. The loop stops at whichever comes
    // first: loaded (the only path that sets ok), loadFailed, or the 20 000 ms timer. Because each
    // connection uses the loop as its context, all three are dropped when the loop goes out of
    // scope.
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&player, &IMediaPlayer::loaded, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&player, &IMediaPlayer::loadFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    player.loadAsync(path);
    loop.exec();
    return ok;
}

// Every message is answered with the caller's default button, and its text is kept in last.
// errorReport prints the text to stderr and sets failed, which main turns into exit code 1. File
// and folder questions get an empty answer.
class QuietDialogs final : public IDialogs {
public:
    MessageButton message(MessageKind, const QString& text, const QList<MessageButton>&,
                          MessageButton answer) override {
        last = text;
        return answer;
    }
    QString openFile(const QString&) override { return {}; }
    QString selectFolder(const QString&) override { return {}; }
    void errorReport(const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        failed = true;
    }
    QString last;
    bool failed = false;
};

// These do nothing: the busy state is never shown, Escape always reads as released, and clipboard
// writes report success without keeping the image.
struct NoBusy final : IBusyState {
    void enter() override {}
    void leave() override {}
};
struct NoKeys final : IKeyState {
    bool escapeDown() const override { return false; }
};
struct NoClipboard final : IClipboard {
    bool setImage(const QImage&) override { return true; }
    QImage image() const override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication's constructor sets the locale from the environment, and libmpv needs LC_NUMERIC
    // "C". So this call must come after the application is constructed.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = QApplication::arguments();
    // Both the mode and FILE are needed; a usage error exits with 2.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s full|reduced|continuous|chapter FILE [ARGS...]\n", argv[0]);
        return 2;
    }
    const QString mode = args.at(1);
    const QString file = args.at(2);

    // Pictures are written under this folder, which is removed with it when main returns.
    QTemporaryDir dir;
    MpvBackend backend;
    // The main player is the one loaded, seeked and shown. The snapshot-profile player is only
    // handed to Snapshots and ContinuousRun.
    auto mainPlayer = backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto snapPlayer =
        backend.createPlayer(QStringLiteral("MediaPlayer_snap"), PlayerProfile::Snapshot);
    QWidget window;
    window.resize(960, 540);
    IMediaView* view = backend.createView(*mainPlayer, &window);
    // In full mode this fixed 960x540 widget size is passed to fullSize().
    view->widget()->setGeometry(0, 0, 960, 540);
    window.show();

    PlayingFile playing;
    playing.folder = dir.path() + QLatin1Char('/');
    playing.stem = QStringLiteral("bench");
    SnapshotSize size;
    Playlist playlist;
    playlist.setEntries({file});
    playlist.select(0);
    TimeText timeText(*mainPlayer);
    PlayerFrameSource frames;
    QuietDialogs dialogs;
    NoBusy busy;
    NoKeys keys;
    NoClipboard clipboard;
    CommandGate gate;
    const PlaybackContext context{playlist, *mainPlayer, timeText, dialogs};
    // Snapshots and ContinuousRun share the same context, file, size, snapshot player, frame
    // source, busy state and gate.
    Snapshots snapshots({context, playing, size, *snapPlayer, frames, busy, gate});
    ContinuousRun run({context, playing, size, *snapPlayer, frames, keys, clipboard, busy, gate});

    int rc = 0;
    QElapsedTimer total;
    QElapsedTimer shot;
    // The work starts from the running event loop, so loadAndWait's nested loop runs inside
    // QApplication::exec().
    QTimer::singleShot(0, [&] {
        if (!loadAndWait(*mainPlayer, file)) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(file));
            rc = 1;
            app.quit();
            return;
        }
        playing.durationSec = float(double(mainPlayer->duration()) / kUnitsPerSecond);
        // The total is started only after loading, so load time is left out of total_ms.
        total.start();
        if (mode == QLatin1String("full") || mode == QLatin1String("reduced")) {
            QStringList times = args.mid(3);
            // next is held both by itself and by the finished handler, so it outlives this lambda.
            // Each call takes one time off the front, seeks to it and waits.
            auto next = std::make_shared<std::function<void()>>();
            *next = [&, next, times]() mutable {
                // With no SECONDS given, the total is printed and the program quits at once.
                if (times.isEmpty()) {
                    std::printf("total_ms=%lld\n", total.elapsed());
                    app.quit();
                    return;
                }
                // Text that does not parse as a number gives 0, so that shot is taken at 0 s.
                const double t = times.takeFirst().toDouble();
                const SeekSerial serial = mainPlayer->seek(mediaTimeFromSeconds(t));
                // Wait for the main player to stand at t, then time the shot.
                auto conn = std::make_shared<QMetaObject::Connection>();
                *conn = QObject::connect(mainPlayer.get(), &IMediaPlayer::seekFinished,
                                         [&, next, conn, serial](SeekSerial s) {
                                             // seekFinished signals from earlier seeks carry a
                                             // lower serial and are ignored. The connection is
                                             // dropped at the first match, so each seek starts
                                             // exactly one shot.
                                             if (s < serial)
                                                 return;
                                             QObject::disconnect(*conn);
                                             shot.start();
                                             if (mode == QLatin1String("full"))
                                                 snapshots.fullSize(view->widget()->size());
                                             else
                                                 snapshots.reduced();
                                         });
            };
            // A shot ends when Snapshots reports finished: its time since shot.start() is printed
            // and flushed so each line appears at once, then the next time is taken.
            QObject::connect(&snapshots, &Snapshots::finished, [&, next] {
                std::printf("shot_ms=%lld\n", shot.elapsed());
                std::fflush(stdout);
                (*next)();
            });
            (*next)();
        } else {
            // Any mode other than full, reduced or chapter runs as continuous.
            QObject::connect(&run, &ContinuousRun::finished, [&] {
                std::printf("total_ms=%lld\n", total.elapsed());
                app.quit();
            });
            // The interval defaults to 10 when absent; text that does not parse gives 0.
            if (mode == QLatin1String("chapter"))
                run.startChapter();
            else
                run.startContinuous(args.value(3, QStringLiteral("10")).toInt());
        }
    });
    const int result = QApplication::exec();
    // A load failure takes precedence (1), then any reported error (1), else the event loop's
    // result.
    return rc ? rc : (dialogs.failed ? 1 : result);
}
