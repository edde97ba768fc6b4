/*
 * Builds the Program on the rig's fake services, with the settings and playlist paths placed in
 * the rig's folder, and offers waits for the main window's start and for pending playlist loads.
 */
#include "WindowRig.h"

#include "app/Session.h"
#include "forms/MainWindow.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace velumo {

WindowRig::WindowRig(const QString& folder, const Options& options) : m_folder(folder) {
    const QDir dir(folder);
    files.iniPath =
        options.iniPath.isEmpty() ? dir.filePath(QStringLiteral("velumo.ini")) : options.iniPath;
    files.listPath = dir.filePath(QStringLiteral("listdata.txt"));
    // files is filled in above, before Program sees it; the fakes are members, so they are built
    // before this body runs.
    m_program = std::make_unique<Program>(
        ProgramServices{backend, dialogs, clock, frames, keys, clipboard, windowSystem,
                        options.withMeter ? &meter : nullptr, files, options.locale,
                        options.commandLineFile, &desktop});
}

WindowRig::~WindowRig() = default;

QString WindowRig::path(const QString& name) const {
    return QDir(m_folder).filePath(name);
}

bool WindowRig::show() {
    QSignalSpy started(&m_program->session(), &Session::started);
    mainWindow().show();
    return started.wait(5000);
}

bool WindowRig::settle() {
    const bool settled =
        QTest::qWaitFor([this] { return !m_program->commands().loadPending(); }, 5000);
    // One more event-loop pass lets the work queued by the last load's answer run before the test
    // looks.
    QCoreApplication::processEvents();
    return settled;
}

} // namespace velumo
