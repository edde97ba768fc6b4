/*
 * Runs the player binary as separate processes from a private temporary copy, and reads back what
 * the X display shows of it. PlayerSandbox's constructor copies the binary and makes a private
 * runtime folder. Every start goes through startThrough, which points XDG_RUNTIME_DIR and
 * XDG_CONFIG_HOME into the sandbox and keeps each QProcess until the destructor kills whatever
 * still runs. The static helpers and free functions call xdotool, xwininfo and xprop through
 * runTool and parse their text output, so they need those tools and an X display. Screen colours
 * come from grabbing the primary screen, and isRed, isBlue and isGreen turn them into the tests'
 * verdicts.
 */
#include "PlayerProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace velumo::test {

// Each early return leaves m_valid false, so isValid() is true only when the temporary folder, the
// runtime folder and the copy of the binary all succeeded.
PlayerSandbox::PlayerSandbox() {
    if (!m_dir.isValid())
        return;
    m_runtimeDir = m_dir.filePath("runtime");
    if (!QDir().mkpath(m_runtimeDir))
        return;
    // Owner-only access (0700) on the runtime folder, as a runtime directory is expected to be
    // private to its user.
    QFile::setPermissions(m_runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_exePath = m_dir.filePath("velumo");
    // The copy lands at m_exePath inside the temporary folder; VELUMO_BINARY is the path of the
    // built program, fixed when the tests are compiled.
    m_valid = QFile::copy(QStringLiteral(VELUMO_BINARY), exePath());
}

// Kills each process still running, waiting up to 5 s for each. m_dir is declared first, so the
// folder is removed only after this body and after m_processes has freed every QProcess.
PlayerSandbox::~PlayerSandbox() {
    for (auto& p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

QString PlayerSandbox::exePath() const {
    return m_exePath;
}

// On failure m_exePath keeps the old path, so later starts still run the old copy.
bool PlayerSandbox::moveProgramTo(const QString& folder) {
    const QString target = folder + QStringLiteral("/velumo");
    if (!QFile::rename(m_exePath, target))
        return false;
    m_exePath = target;
    return true;
}

QProcess* PlayerSandbox::start(const QStringList& args) {
    return startThrough({}, args, {});
}

// Starts from this process's environment and overrides the XDG paths, so settings under the config
// home and runtime files stay in the sandbox. `extra` is applied last, so it can override even
// those.
QProcess* PlayerSandbox::startThrough(const QStringList& prefix, const QStringList& args,
                                      const QProcessEnvironment& extra) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtimeDir);
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    // The player picks its platform from the display rather than inheriting whatever platform the
    // test process was given.
    env.remove("QT_QPA_PLATFORM");
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(m_dir.path());
    // The child's stderr reaches the test log; stdout is discarded, so its pipe never fills.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    // With a prefix, its first element is the program, and the binary's path goes after the
    // prefix's other elements. For example, prefix {sh, -c, script, sh} with args {x} runs: sh -c
    // script sh <exe> x.
    if (prefix.isEmpty())
        p->start(exePath(), args);
    else
        p->start(prefix.first(), prefix.mid(1) + QStringList{exePath()} + args);
    // A start that fails is not reported here. The process is kept anyway, and its state() stays
    // NotRunning.
    p->waitForStarted(10000);
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

// A crash (CrashExit) also gives -1, so it cannot be told apart from a timeout. A process still
// running after msec is left for the destructor to kill.
int PlayerSandbox::runToEnd(const QStringList& args, int msec) {
    QProcess* p = start(args);
    if (!p->waitForFinished(msec))
        return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

QStringList PlayerSandbox::playerWindows() {
    return visibleWindows(QString::fromUtf8("^Velumo ★メインディスプレイ"));
}

// Reads the KEY=value lines that --shell prints. A missing key leaves that part of the QRect at
// its default, and empty output gives a null rect.
QRect PlayerSandbox::windowGeometry(const QString& window) {
    const QStringList lines =
        runTool("xdotool", {"getwindowgeometry", "--shell", window}).split('\n');
    QRect r;
    for (const QString& line : lines) {
        const QString key = line.section('=', 0, 0);
        const int value = line.section('=', 1).toInt();
        if (key == "X")
            r.moveLeft(value);
        else if (key == "Y")
            r.moveTop(value);
        else if (key == "WIDTH")
            r.setWidth(value);
        else if (key == "HEIGHT")
            r.setHeight(value);
    }
    return r;
}

// Reads lines such as "Absolute upper-left X:  120"; the value is everything after the first
// colon, trimmed.
QRect PlayerSandbox::clientArea(const QString& window) {
    QRect r;
    for (const QString& line : runTool("xwininfo", {"-id", window}).split('\n')) {
        const QString key = line.section(':', 0, 0).trimmed();
        const int value = line.section(':', 1).trimmed().toInt();
        if (key == "Absolute upper-left X")
            r.moveLeft(value);
        else if (key == "Absolute upper-left Y")
            r.moveTop(value);
        else if (key == "Width")
            r.setWidth(value);
        else if (key == "Height")
            r.setHeight(value);
    }
    return r;
}

// xprop lists the values as left, right, top, bottom, while QMargins takes left, top, right,
// bottom; hence indices 0, 2, 1, 3. Anything other than four values gives null margins.
QMargins PlayerSandbox::frameExtents(const QString& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString out = runTool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    const QStringList parts = out.section('=', 1).split(',', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return {};
    return QMargins(parts[0].trimmed().toInt(), parts[2].trimmed().toInt(),
                    parts[1].trimmed().toInt(), parts[3].trimmed().toInt());
}

QString PlayerSandbox::activeWindow() {
    return runTool("xdotool", {"getactivewindow"});
}

// --sync waits until the window is active before the key goes out; --clearmodifiers keeps held
// modifiers from changing the keystroke.
void PlayerSandbox::closeWindow(const QString& window) {
    runTool("xdotool", {"windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"});
}

void PlayerSandbox::resizeWindow(const QString& window, int width, int height) {
    runTool("xdotool",
            {"windowsize", "--sync", window, QString::number(width), QString::number(height)});
}

// Grabs a 1x1 area of the whole desktop (window id 0); a null grab gives an invalid QColor.
QColor PlayerSandbox::screenPixel(int x, int y) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage img = screen->grabWindow(0, x, y, 1, 1).toImage();
    return img.isNull() ? QColor() : img.pixelColor(0, 0);
}

// Example: geometry (120,100) at 900x500 samples ((120 + 346), (100 + 225)) = (466, 325), since
// (900-207)/2 = 346 and (500-50)/2 = 225.
QColor PlayerSandbox::videoCentre(const QString& window) {
    const QRect g = windowGeometry(window);
    // The video area fills the client area left of the file panel (about
    // 200 wide) and above the 50 high control strip.
    return screenPixel(g.x() + (g.width() - 207) / 2, g.y() + (g.height() - 50) / 2);
}

// A tool that fails but ends in time still returns whatever it printed. On timeout the process is
// killed and waited for, so QProcess is not destroyed while it still runs.
QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (p.waitForFinished(10000) && p.exitCode() == 0)
        return true;
    qWarning() << "xdotool" << args << "failed:" << p.readAllStandardError();
    return false;
}

// xdotool prints one id per line. Empty output becomes an empty list rather than a list holding
// one empty string.
QStringList visibleWindows(const QString& namePattern) {
    const QString out = runTool("xdotool", {"search", "--onlyvisible", "--name", namePattern});
    return out.isEmpty() ? QStringList{} : out.split('\n');
}

QStringList messageBoxes() {
    return visibleWindows(QStringLiteral("^Velumo$"));
}

// The QTRY macro returns from its enclosing function when it fails, so it sits in a lambda. A
// failed wait marks the test failed, but this function still returns value(0), which is empty when
// there is no window.
QString waitForWindow(int msec) {
    [msec] { QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, msec); }();
    return PlayerSandbox::playerWindows().value(0);
}

// Each check wants one channel above a floor and the other two below 70. A mixed pixel such as
// (200,100,50) therefore matches none of them.
bool isRed(const QColor& c) {
    return c.red() > 180 && c.green() < 70 && c.blue() < 70;
}
bool isBlue(const QColor& c) {
    return c.blue() > 180 && c.red() < 70 && c.green() < 70;
}
bool isGreen(const QColor& c) {
    return c.green() > 100 && c.red() < 70 && c.blue() < 70;
}

} // namespace velumo::test
