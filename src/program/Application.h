#pragma once

#include "app/Startup.h"

#include <QDateTime>
#include <QString>

#include <memory>

class QApplication;

namespace velumo {

class InstanceLock;

// One run of the program as a process: the single-instance decision made
// from the command line before any connection to the display, then, when
// this process is to be the player, the platform's real services, the
// Program built on them and the process's ends (a later start, the desktop,
// termination signals, the session manager) until the event loop ends.
class Application {
public:
    // Makes the decision; `argv[1]`, if given, names the media file.
    Application(int argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Whether this process goes on as the player; when not, it ends with
    // exitCode().
    bool runsAsPlayer() const { return m_decision.runAsPlayer; }
    int exitCode() const { return m_decision.exitCode; }

    // Builds everything on `app`, shows the main window and runs the event
    // loop; returns its exit code. Once, when runsAsPlayer().
    int run(QApplication& app);

private:
    // Orders this start among others begun at nearly the same time.
    qint64 m_startStamp;
    QDateTime m_startedAt;
    QString m_channelPath;
    std::unique_ptr<InstanceLock> m_lock;
    QString m_file;
    StartupDecision m_decision;
};

} // namespace velumo
