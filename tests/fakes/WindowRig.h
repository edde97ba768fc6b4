#pragma once

#include "FakeAudioMeter.h"
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeDesktopControls.h"
#include "FakeDialogs.h"
#include "FakeFrameSource.h"
#include "FakeKeyState.h"
#include "FakeMediaPlayer.h"
#include "FakeWindowSystem.h"
#include "app/FileLocation.h"
#include "app/Session.h"
#include "forms/BusyState.h"
#include "forms/MainWindow.h"
#include "playback/Previews.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"
#include "program/Program.h"
#include "snapshots/ContinuousRun.h"

#include <QLocale>
#include <QString>

#include <memory>

namespace velumo {

class AboutWindow;
class ChapterPanel;
class ContinuousDialog;
class SnapshotSizeDialog;
class ViewWindow;

// The program's six windows made as main() makes them, through Program, on
// fakes of every platform service. The settings and playlist files live in
// `folder`, which outlives the rig.
class WindowRig {
public:
    struct Options {
        // The first command-line argument.
        QString commandLineFile;
        // Number formats of the settings file.
        QLocale locale = QLocale::c();
        // The settings file; empty: velumo.ini in the folder.
        QString iniPath;
        // Without a meter the level bars have nothing to show.
        bool withMeter = true;
    };

    explicit WindowRig(const QString& folder) : WindowRig(folder, Options()) {}
    WindowRig(const QString& folder, const Options& options);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    Program& program() { return *m_program; }
    MainWindow& mainWindow() { return m_program->mainWindow(); }
    ViewWindow& viewWindow() { return m_program->viewWindow(); }
    AboutWindow& aboutWindow() { return m_program->aboutWindow(); }
    ContinuousDialog& continuousDialog() { return m_program->continuousDialog(); }
    ChapterPanel& chapterPanel() { return m_program->chapterPanel(); }
    SnapshotSizeDialog& sizeDialog() { return m_program->sizeDialog(); }

    // The fake player of that name (MediaPlayer_main, _pre, _snap, _sub).
    FakeMediaPlayer& player(const char* name = "MediaPlayer_main") {
        return *backend.players.value(QLatin1String(name));
    }
    // `name` in the rig's folder.
    QString path(const QString& name) const;
    // Shows the main window and waits (5 s at most) for its start sequence
    // to have run.
    bool show();
    // Waits (5 s at most) until no load of the playlist commands is pending;
    // false when one still is.
    bool settle();
    // The main window's child of that object name; null when none.
    template <typename T = QWidget> T* child(const char* name) {
        return mainWindow().template findChild<T*>(QLatin1String(name));
    }

    FakeMediaBackend backend;
    FakeDialogs dialogs;
    FakeClock clock;
    FakeAudioMeter meter;
    FakeFrameSource frames;
    FakeKeyState keys;
    FakeClipboard clipboard;
    FakeDesktopControls desktop;
    FakeWindowSystem windowSystem;
    FileLocations files;

private:
    QString m_folder;
    std::unique_ptr<Program> m_program;
};

} // namespace velumo
