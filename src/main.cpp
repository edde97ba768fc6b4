#include "forms/Theme.h"
#include "program/Application.h"

#include <QApplication>

#include <clocale>

using namespace velumo;

namespace {

// The player draws through X11 (XWayland on Wayland sessions) unless the user
// has chosen a platform.
void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char** argv) {
    // The single-instance decision, before any connection to the display.
    Application application(argc, argv);
    if (!application.runsAsPlayer())
        return application.exitCode();

    preferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velumo"));
    QApplication::setQuitOnLastWindowClosed(false);
    // libmpv needs C number formatting; Qt has set the locale from the
    // environment by now.
    std::setlocale(LC_NUMERIC, "C");
    applyDarkTheme(app);
    return application.run(app);
}
