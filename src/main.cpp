#include "app/FileLocation.h"
#include "app/HandOver.h"
#include "app/Startup.h"
#include "forms/BusyState.h"
#include "forms/MainWindow.h"
#include "forms/SnapshotControls.h"
#include "forms/Theme.h"
#include "platform/audio/PulseMeter.h"
#include "platform/desktop/MprisControls.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/QtDialogs.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/X11KeyState.h"
#include "platform/files/PathBytes.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/InstanceLock.h"
#include "platform/instance/TerminationSignals.h"
#include "platform/mpv/MpvBackend.h"
#include "platform/mpv/PlayerFrameSource.h"
#include "program/Program.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSessionManager>
#include <QTimer>

#include <clocale>
#include <functional>

using namespace velumo;

namespace {

// How long a close asked for by a later start or the desktop waits for a
// snapshot command that holds it.
constexpr int kHeldCloseWaitMs = 3000;

// The first argument names a media file; its bytes are kept (pathFromBytes).
// A relative path is made absolute so that the playlist entry still names the
// file after a restart elsewhere.
QString firstArgument(int argc, char** argv) {
    if (argc < 2)
        return {};
    const QString arg = pathFromBytes(argv[1]);
    if (arg.isEmpty() || arg.contains(QLatin1String("://")) || arg.startsWith(u'/'))
        return arg;
    return absolutePath(arg);
}

// The single-instance decision. It runs before any connection to the
// display, so that a burst of starts handing over their files stays light.
// `file` receives the first argument.
StartupDecision decideStart(int argc, char** argv, IInstanceLock& lock, const QString& channelPath,
                            qint64 startStamp, QString* file) {
    QCoreApplication decider(argc, argv);
    *file = firstArgument(argc, argv);
    InstanceClient client(channelPath);
    return decideStartup(lock, client, *file, startStamp);
}

// Until this process holds the lock (an earlier player still ending), it
// keeps asking for it; once held, it listens and takes the desktop's player
// controls on the session bus. A failed listen is retried (a listener that
// has not yet gone). `holdsLock` follows the lock.
void listenWhenHeld(QTimer& retry, IInstanceLock& lock, InstanceServer& server,
                    MprisControls& desktopControls, bool& holdsLock, bool lockPending) {
    retry.setInterval(500);
    QObject::connect(&retry, &QTimer::timeout, &server,
                     [&retry, &lock, &server, &desktopControls, &holdsLock] {
                         if (!holdsLock) {
                             const IInstanceLock::Result r = lock.tryAcquire();
                             if (r == IInstanceLock::Result::Failed) {
                                 retry.stop();
                                 return;
                             }
                             holdsLock = r == IInstanceLock::Result::Acquired;
                             if (holdsLock)
                                 desktopControls.registerOnBus();
                         }
                         if (holdsLock && server.listen())
                             retry.stop();
                     });
    if (holdsLock)
        desktopControls.registerOnBus();
    if (!(holdsLock && server.listen()) && (holdsLock || lockPending))
        retry.start();
}

// How the program ends: the window's close ends the hand-over and the event
// loop; a later start or the desktop's player controls ask for a close or to
// be raised; logging out (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C
// terminate: the program saves and ends without asking anything (a question
// on show goes unanswered); the session manager's request saves.
void connectEnding(QApplication& app, Program& program, InstanceServer& server,
                   IDesktopControls& desktopControls, HandOverQueue& handOver,
                   TerminationSignals& termination, const std::function<bool()>& requestClose) {
    MainWindow& mainWindow = program.mainWindow();
    QObject::connect(&mainWindow, &MainWindow::closed, &handOver, &HandOverQueue::windowClosed);
    // Not quit(), which would ask the other windows to close: the chapter
    // panel would ask its question first.
    QObject::connect(
        &mainWindow, &MainWindow::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    QObject::connect(&server, &IInstanceServer::closeRequested, &mainWindow, requestClose);
    QObject::connect(&server, &IInstanceServer::raiseRequested, &mainWindow,
                     [&mainWindow] { bringToFront(&mainWindow); });
    // The desktop's player controls raise and close as a later start does.
    QObject::connect(&desktopControls, &IDesktopControls::quitRequested, &mainWindow, requestClose);
    QObject::connect(&desktopControls, &IDesktopControls::raiseRequested, &mainWindow,
                     [&mainWindow] { bringToFront(&mainWindow); });
    QObject::connect(&termination, &TerminationSignals::received, &mainWindow,
                     [&program, &handOver](int) {
                         program.terminate([&handOver](bool saved) {
                             handOver.windowClosed(saved);
                             // Ends every event loop, a dialog's included.
                             QCoreApplication::exit(0);
                         });
                     });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow,
                     [&mainWindow](QSessionManager&) { mainWindow.saveSession(); });
}

// The player draws through X11 (XWayland on Wayland sessions) unless the user
// has chosen a platform.
void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char** argv) {
    // Orders this start among others begun at nearly the same time.
    const qint64 startStamp = processStartStamp();
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();

    QString file;
    const QString runtimeDir = InstanceLock::defaultDirectory();
    const QString channelPath = instanceChannelPath(runtimeDir);
    InstanceLock lock(runtimeDir);
    const StartupDecision decision = decideStart(argc, argv, lock, channelPath, startStamp, &file);
    if (!decision.runAsPlayer)
        return decision.exitCode;

    preferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velumo"));
    QApplication::setQuitOnLastWindowClosed(false);
    // libmpv needs C number formatting; Qt has set the locale from the
    // environment by now.
    std::setlocale(LC_NUMERIC, "C");

    applyDarkTheme(app);
    MpvBackend backend;
    QtDialogs dialogs;
    SystemClock clock;

    const FileLocations files =
        chooseFileLocations(QCoreApplication::applicationFilePath(), defaultConfigHome());
    if (decision.holdsLock)
        removeStaleTemporaryFiles(files, startedAt);

    // The platform's services, then the players, the features and the six
    // windows; each lives until the program ends.
    PulseMeter audioMeter;
    PlayerFrameSource frameSource;
    X11KeyState keyState;
    QtClipboard clipboard;
    // On the session bus only once this process holds the lock.
    MprisControls desktopControls;
    Program program(ProgramServices{backend, dialogs, clock, frameSource, keyState, clipboard,
                                    &audioMeter, files, QLocale::system(),
                                    decision.addFile ? file : QString(), &desktopControls});
    MainWindow& mainWindow = program.mainWindow();
    dialogs.setParent(&mainWindow);

    // Asks the window to close as the user would; true when it has closed.
    // A close held by a snapshot command is carried out when the command has
    // ended (a run ends after its picture in progress): waited for, up to
    // kHeldCloseWaitMs.
    BusyState& busy = program.snapshotControls().busy();
    const auto requestClose = [&mainWindow, &busy] {
        if (!mainWindow.isAskingToClose())
            mainWindow.close();
        if (mainWindow.isVisible() && busy.held()) {
            QEventLoop wait;
            QObject::connect(&mainWindow, &MainWindow::closed, &wait, &QEventLoop::quit);
            QTimer::singleShot(kHeldCloseWaitMs, &wait, &QEventLoop::quit);
            wait.exec();
        }
        return !mainWindow.isVisible();
    };

    // The channel to later starts; only the holder of the lock listens.
    InstanceServer server(channelPath);
    Playlist& playlist = program.playlist();
    HandOverQueue handOver(
        server, HandOverHooks{
                    [&playlist] { return playlist.count(); },
                    [&playlist](int index, const QString& path) { playlist.insert(index, path); },
                    requestClose,
                });
    TerminationSignals termination;
    connectEnding(app, program, server, desktopControls, handOver, termination, requestClose);

    bool holdsLock = decision.holdsLock;
    QTimer lockRetry;
    listenWhenHeld(lockRetry, lock, server, desktopControls, holdsLock, decision.lockPending);

    mainWindow.show();

    const int rc = QApplication::exec();
    // The socket file goes while the lock is still held, so that it never
    // removes the file of a later player.
    server.stopListening();
    if (holdsLock)
        lock.release();
    return rc;
}
