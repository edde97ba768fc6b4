#include "program/Application.h"

#include "app/FileLocation.h"
#include "app/HandOver.h"
#include "app/Session.h"
#include "forms/MainWindow.h"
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
#include <QSessionManager>
#include <QTimer>

namespace velumo {

namespace {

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

} // namespace

Application::Application(int argc, char** argv)
    : m_startStamp(processStartStamp()), m_startedAt(QDateTime::currentDateTimeUtc()) {
    const QString runtimeDir = InstanceLock::defaultDirectory();
    m_channelPath = instanceChannelPath(runtimeDir);
    m_lock = std::make_unique<InstanceLock>(runtimeDir);
    // Before any connection to the display, so that a burst of starts
    // handing over their files stays light.
    QCoreApplication decider(argc, argv);
    m_file = firstArgument(argc, argv);
    InstanceClient client(m_channelPath);
    m_decision = decideStartup(*m_lock, client, m_file, m_startStamp);
}

Application::~Application() = default;

int Application::run(QApplication& app) {
    MpvBackend backend;
    QtDialogs dialogs;
    SystemClock clock;

    const FileLocations files =
        chooseFileLocations(QCoreApplication::applicationFilePath(), defaultConfigHome());
    if (m_decision.holdsLock)
        removeStaleTemporaryFiles(files, m_startedAt);

    // The platform's services, then the program; each lives until the
    // program ends.
    PulseMeter audioMeter;
    PlayerFrameSource frameSource;
    X11KeyState keyState;
    QtClipboard clipboard;
    X11WindowSystem windowSystem;
    // On the session bus only once this process holds the lock.
    MprisControls desktopControls;
    // The channel to later starts; only the holder of the lock listens.
    InstanceServer server(m_channelPath);
    Program program(ProgramServices{
        backend, dialogs, clock, frameSource, keyState, clipboard, windowSystem, &audioMeter, files,
        QLocale::system(), m_decision.addFile ? m_file : QString(), &desktopControls, &server});
    MainWindow& mainWindow = program.mainWindow();
    dialogs.setParent(&mainWindow);

    // The window's close ends the event loop. Not quit(), which would ask
    // the other windows to close: the chapter panel would ask its question
    // first.
    QObject::connect(
        &program.session(), &Session::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    // Logging out (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C
    // terminate: the program saves and ends without asking anything (a
    // question on show goes unanswered).
    TerminationSignals termination;
    HandOverQueue* handOver = program.handOver();
    QObject::connect(&termination, &TerminationSignals::received, &mainWindow,
                     [&program, handOver](int) {
                         program.terminate([handOver](bool saved) {
                             if (handOver)
                                 handOver->windowClosed(saved);
                             // Ends every event loop, a dialog's included.
                             QCoreApplication::exit(0);
                         });
                     });
    // The session manager's request saves.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainWindow,
                     [&program](QSessionManager&) { program.session().save(); });

    bool holdsLock = m_decision.holdsLock;
    QTimer lockRetry;
    listenWhenHeld(lockRetry, *m_lock, server, desktopControls, holdsLock, m_decision.lockPending);

    mainWindow.show();

    const int rc = QApplication::exec();
    // The socket file goes while the lock is still held, so that it never
    // removes the file of a later player.
    server.stopListening();
    if (holdsLock)
        m_lock->release();
    return rc;
}

} // namespace velumo
