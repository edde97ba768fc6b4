#include "FileLocation.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "MpvBackend.h"
#include "QtDialogs.h"
#include "Startup.h"
#include "Theme.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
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
    const QString channelName = instanceChannelName(TFormKaspo1::kTitle, runtimeDir, ::getuid());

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
    TFormKaspo1 form1(MainWindowServices{backend, dialogs, clock, file, files, QLocale::system()});
    TForm2 form2(backend);
    TForm3 form3;
    TForm4 form4;
    TForm5 form5;
    TForm6 form6;
    form1.setSecondaryWindows(&form2, &form3, &form5);
    dialogs.setParent(&form1);
    QObject::connect(&form1, &TFormKaspo1::closed, &app, &QApplication::quit, Qt::QueuedConnection);

    InstanceServer server(channelName);
    QObject::connect(&server, &IInstanceServer::closeRequested, &form1, &QWidget::close);
    QObject::connect(&server, &IInstanceServer::raiseRequested, &form1,
                     [&form1] { bringToFront(&form1); });

    form1.show();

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
