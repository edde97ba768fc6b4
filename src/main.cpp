#include "AboutWindow.h"
#include "ChapterPanel.h"
#include "ContinuousDialog.h"
#include "FileLocation.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "MainWindow.h"
#include "MpvBackend.h"
#include "QtDialogs.h"
#include "SnapshotSizeDialog.h"
#include "Startup.h"
#include "Theme.h"
#include "ViewWindow.h"
#include "WindowSystem.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <unistd.h>

using namespace velumo;

namespace {

// The first argument names a media file. A relative path is made absolute so
// that the playlist entry still names the file after a restart elsewhere.
QString firstArgument(const QStringList& args) {
    if (args.size() < 2)
        return {};
    const QString arg = args.at(1);
    if (arg.isEmpty() || arg.contains(QLatin1String("://")) || !QFileInfo(arg).isRelative())
        return arg;
    return QFileInfo(arg).absoluteFilePath();
}

} // namespace

int main(int argc, char** argv) {
    // The player draws through X11 (XWayland on Wayland sessions) unless the
    // user has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velumo"));
    QApplication::setQuitOnLastWindowClosed(false);
    // libmpv needs C number formatting; Qt has set the locale from the
    // environment by now.
    std::setlocale(LC_NUMERIC, "C");

    const QString file = firstArgument(QApplication::arguments());
    const QString runtimeDir = InstanceLock::defaultDirectory();
    const QString channelName = instanceChannelName(MainWindow::kTitle, runtimeDir, ::getuid());

    InstanceLock lock(runtimeDir);
    StartupDecision decision;
    {
        InstanceClient client(channelName);
        decision = decideStartup(lock, client, !file.isEmpty());
    }
    if (!decision.runAsPlayer)
        return 0;

    applyDarkTheme(app);
    MpvBackend backend;
    QtDialogs dialogs;
    SystemClock clock;

    // The six windows, in this order; each lives until the program ends.
    const FileLocations files =
        chooseFileLocations(QCoreApplication::applicationFilePath(), defaultConfigHome());
    MainWindow mainWindow(
        MainWindowServices{backend, dialogs, clock, file, files, QLocale::system()});
    ViewWindow viewWindow(backend);
    AboutWindow aboutWindow;
    ContinuousDialog continuousDialog;
    ChapterPanel chapterPanel;
    SnapshotSizeDialog sizeDialog;
    mainWindow.setSecondaryWindows(&viewWindow, &aboutWindow, &chapterPanel);
    mainWindow.setSnapshotWindows(&continuousDialog, &sizeDialog);
    dialogs.setParent(&mainWindow);
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    InstanceServer server(channelName);
    QObject::connect(&server, &IInstanceServer::closeRequested, &mainWindow, &QWidget::close);
    QObject::connect(&server, &IInstanceServer::raiseRequested, &mainWindow,
                     [&mainWindow] { bringToFront(&mainWindow); });

    mainWindow.show();

    // While an earlier player that did not close still holds the channel,
    // keep trying; later starts find this player once it listens.
    QTimer listenRetry;
    listenRetry.setInterval(1000);
    QObject::connect(&listenRetry, &QTimer::timeout, &server, [&] {
        if (server.listen())
            listenRetry.stop();
    });
    if (!server.listen())
        listenRetry.start();

    const int rc = QApplication::exec();
    if (decision.holdsLock)
        lock.release();
    return rc;
}
