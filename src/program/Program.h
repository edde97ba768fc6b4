#pragma once

#include "app/FileLocation.h"
#include "app/ProgramTimers.h"
#include "platform/api/IAudioMeter.h"
#include "platform/api/IClipboard.h"
#include "platform/api/IClock.h"
#include "platform/api/IDesktopControls.h"
#include "platform/api/IDialogs.h"
#include "platform/api/IFrameSource.h"
#include "platform/api/IKeyState.h"
#include "platform/api/IMediaBackend.h"
#include "platform/api/MediaTypes.h"
#include "playback/PlayerState.h"
#include "playback/Playlist.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

namespace velumo {

class AboutWindow;
class ChapterPanel;
class ContinuousDialog;
class ListPreview;
class MainWindow;
class MediaControls;
class PlaylistCommands;
class SeekControl;
class SeekPreview;
class SessionStore;
class SnapshotControls;
class SnapshotSizeDialog;
class TimeText;
class Transport;
class ViewWindow;
class VolumeControl;

// What the program is built on: the platform's services, made by main() (or
// fakes, by a test). Each outlives the Program.
struct ProgramServices {
    IMediaBackend& backend;
    IDialogs& dialogs;
    const IClock& clock;
    // Takes the pictures of the snapshot commands.
    IFrameSource& frameSource;
    // The key state and clipboard of the continuous snapshot run.
    IKeyState& keyState;
    IClipboard& clipboard;
    // The output level shown in the level bars; none: the bars stay at 0.
    IAudioMeter* audioMeter = nullptr;
    // Where the settings file and the playlist file live.
    FileLocations files;
    // Number formats of the settings file.
    QLocale locale;
    // The first command-line argument; empty when none was given.
    QString commandLineFile;
    // The desktop's player controls (media keys, "now playing" panels);
    // none: the program answers none.
    IDesktopControls* desktopControls = nullptr;
};

// The program below main(): makes the four players through the backend, the
// shared state, the playlist, the timers, the feature objects and the six
// windows, and hands each window what it shows and wires. Everything lives
// until the Program goes; the windows go first, then the features, then the
// players. GUI thread only.
class Program {
public:
    explicit Program(const ProgramServices& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& mainWindow() { return *m_mainWindow; }
    ViewWindow& viewWindow() { return *m_viewWindow; }
    AboutWindow& aboutWindow() { return *m_aboutWindow; }
    ContinuousDialog& continuousDialog() { return *m_continuousDialog; }
    ChapterPanel& chapterPanel() { return *m_chapterPanel; }
    SnapshotSizeDialog& sizeDialog() { return *m_sizeDialog; }

    IMediaPlayer& mainPlayer() { return *m_mainPlayer; }
    PlayerState& state() { return m_state; }
    Playlist& playlist() { return m_playlist; }
    const MediaTypeRegistry& mediaTypes() const { return m_mediaTypes; }
    ProgramTimers& timers() { return m_timers; }
    PlaylistCommands& commands() { return *m_commands; }
    SessionStore& session() { return *m_session; }
    SnapshotControls& snapshotControls() { return *m_snapshotControls; }

    // Ends the program's work for a termination (a signal, the end of the
    // session), asking nothing: a snapshot run ends after the picture in
    // progress (waited for kRunEndWaitMs at most), pictures the chapter
    // panel has not saved are dropped, and the settings and the playlist are
    // saved (a failure is logged). Then calls `done` with whether both files
    // were written, from the event loop. Once; later calls do nothing.
    void terminate(std::function<void(bool saved)> done);
    static constexpr int kRunEndWaitMs = 1000;

private:
    void makeFeatures(const ProgramServices& services);
    void makeWindows(const ProgramServices& services);

    // Declared in the order of making; destroyed in reverse, so the windows
    // (and the views they hold) go before the features and the players.
    std::unique_ptr<IMediaPlayer> m_mainPlayer;
    std::unique_ptr<IMediaPlayer> m_previewPlayer;
    std::unique_ptr<IMediaPlayer> m_snapshotPlayer;
    std::unique_ptr<IMediaPlayer> m_subPlayer;
    PlayerState m_state;
    Playlist m_playlist;
    MediaTypeRegistry m_mediaTypes;
    ProgramTimers m_timers;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<TimeText> m_timeText;
    std::unique_ptr<PlaylistCommands> m_commands;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<VolumeControl> m_volume;
    std::unique_ptr<ListPreview> m_listPreview;
    std::unique_ptr<SeekPreview> m_seekPreview;
    std::unique_ptr<SeekControl> m_seekControl;
    std::unique_ptr<SnapshotControls> m_snapshotControls;
    std::unique_ptr<MediaControls> m_mediaControls;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<ViewWindow> m_viewWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    std::unique_ptr<ContinuousDialog> m_continuousDialog;
    std::unique_ptr<ChapterPanel> m_chapterPanel;
    std::unique_ptr<SnapshotSizeDialog> m_sizeDialog;
    bool m_terminating = false;
};

} // namespace velumo
