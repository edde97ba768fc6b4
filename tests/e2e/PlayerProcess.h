#pragma once

#include "MakeMedia.h"

#include <QColor>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace velumo::test {

// A copy of the velumo binary in a temporary folder (its settings and
// playlist files land there), with a private runtime directory, started as
// separate processes on the test's X display.
class PlayerSandbox {
public:
    PlayerSandbox();
    ~PlayerSandbox();

    bool isValid() const { return m_valid; }
    QString folder() const { return m_dir.path(); }
    QString exePath() const;

    // Starts the binary with `args`; the process is owned by the sandbox and
    // killed with it.
    QProcess* start(const QStringList& args = {});
    // Starts the binary through `prefix` (a program and its arguments, such
    // as setpriv) with `env` added to the sandbox's environment.
    QProcess* startThrough(const QStringList& prefix, const QStringList& args,
                           const QProcessEnvironment& env);
    QString runtimeDir() const { return m_runtimeDir; }
    // Moves the program into `folder` (settings and playlist beside it).
    bool moveProgramTo(const QString& folder);

    // Runs a start that is expected to end by itself within `msec`; returns
    // its exit code, or -1 when it did not end.
    int runToEnd(const QStringList& args, int msec);

    // Top-level windows on the display that carry the player's title.
    static QStringList playerWindows();
    // Client-area geometry on the screen.
    static QRect windowGeometry(const QString& window);
    // The client area as the X server has it (xwininfo): exact under
    // openbox, where xdotool's position is off by the frame; for pixel work.
    static QRect clientArea(const QString& window);
    // The frame the window manager has put around the window (left, top,
    // right, bottom); null while it has none.
    static QMargins frameExtents(const QString& window);
    static QString activeWindow();
    // Asks the window to close as a user would (Alt+F4 to the window manager).
    static void closeWindow(const QString& window);
    // Resizes the window's client area.
    static void resizeWindow(const QString& window, int width, int height);
    // Colour of the screen pixel at (x, y).
    static QColor screenPixel(int x, int y);
    // Colour at the centre of the video area of the player's window.
    static QColor videoCentre(const QString& window);

private:
    QTemporaryDir m_dir;
    QString m_runtimeDir;
    QString m_exePath;
    bool m_valid = false;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Runs `program` with `args`, bounded to 10 s; its standard output, trimmed
// (empty when it did not end in time).
QString runTool(const QString& program, const QStringList& args);
// Runs xdotool with `args`, bounded to 10 s; true when it ended well (a
// failure is logged with xdotool's own message).
bool xdotool(const QStringList& args);
// The visible windows whose title matches `namePattern` (xdotool search).
QStringList visibleWindows(const QString& namePattern);
// The player's message boxes (titled with the program's name alone).
QStringList messageBoxes();
// The one player window, once there is exactly one, at most `msec`; empty
// (and the test failed) when it did not come.
QString waitForWindow(int msec = 30000);

bool isRed(const QColor& c);
bool isBlue(const QColor& c);
bool isGreen(const QColor& c);

} // namespace velumo::test
