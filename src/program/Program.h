#pragma once

#include "app/FileLocation.h"
#include "app/ProgramTimers.h"
#include "platform/api/IAudioMeter.h"
#include "platform/api/IClipboard.h"
#include "platform/api/IClock.h"
#include "platform/api/IDesktopControls.h"
#include "platform/api/IDialogs.h"
#include "platform/api/IFrameSource.h"
#include "platform/api/IInstance.h"
#include "platform/api/IKeyState.h"
#include "platform/api/IMediaBackend.h"
#include "platform/api/IWindowSystem.h"
#include "platform/api/MediaTypes.h"
#include "playback/PlaybackContext.h"
#include "playback/Playlist.h"
#include "playback/SliderGate.h"
#include "snapshots/CommandGate.h"
#include "snapshots/SnapshotSize.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

namespace velumo {

class AboutWindow;
class FullScreen;
class FullScreenStrip;
class VideoInput;
class VideoMenu;
class BusyState;
class ChapterCommands;
class ChapterPanel;
class ContinuousDialog;
class ContinuousRun;
class FrameStep;
class PlaybackSpeed;
class Resume;
class ResumePositions;
class Tracks;
class HandOverQueue;
class LevelMeter;
class ListPreview;
class MainWindow;
class MediaControls;
class PlaylistCommands;
class SeekControl;
class SeekInput;
class SeekPreview;
class Session;
class SessionStore;
class Snapshots;
class SnapshotSizeDialog;
class TimeText;
class Transport;
class ViewWindow;
class VolumeControl;

// What the program is built on: the platform's services, made by the
// application (or fakes, by a test). Each outlives the Program.
struct ProgramServices {
    IMediaBackend& backend;
    IDialogs& dialogs;
    const IClock& clock;
    // Takes the pictures of the snapshot commands.
    IFrameSource& frameSource;
    // The key state and clipboard of the continuous snapshot run.
    IKeyState& keyState;
    IClipboard& clipboard;
    // Raises the main window and tells the frame it will get.
    IWindowSystem& windowSystem;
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
    // The channel from later starts of the program (files handed over, a
    // raise or a close asked for); none: no later start reaches this one.
    IInstanceServer* instanceServer = nullptr;
};

// The program below main(): makes, in one step, the four players through
// the backend, the playlist, the timers, the features, the session and the
// six windows, each with everything it needs, and then connects the
// windows' controls, the features and the platform's services. Everything
// lives until the Program goes; the windows go first, then the features,
// then the players. GUI thread only.
class Program {
public:
    explicit Program(const ProgramServices& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& mainWindow() { return *m_mainWindow; }
    FullScreen& fullScreen() { return *m_fullScreen; }
    ViewWindow& viewWindow() { return *m_viewWindow; }
    AboutWindow& aboutWindow() { return *m_aboutWindow; }
    ContinuousDialog& continuousDialog() { return *m_continuousDialog; }
    ChapterPanel& chapterPanel() { return *m_chapterPanel; }
    SnapshotSizeDialog& sizeDialog() { return *m_sizeDialog; }

    IMediaPlayer& mainPlayer() { return *m_mainPlayer; }
    Playlist& playlist() { return m_playlist; }
    PlaybackContext& context() { return m_context; }
    const MediaTypeRegistry& mediaTypes() const { return m_mediaTypes; }
    ProgramTimers& timers() { return m_timers; }
    SliderGate& sliderGate() { return m_sliderGate; }
    SnapshotSize& snapshotSize() { return m_snapshotSize; }
    PlaylistCommands& commands() { return *m_commands; }
    Transport& transport() { return *m_transport; }
    VolumeControl& volume() { return *m_volume; }
    SeekControl& seekControl() { return *m_seekControl; }
    ListPreview& listPreview() { return *m_listPreview; }
    SessionStore& sessionStore() { return *m_sessionStore; }
    Session& session() { return *m_session; }
    // The snapshot commands, the gate that lets one of them run at a time
    // (held from a command's start to its end) and the busy state they hold.
    BusyState& busy() { return *m_busy; }
    CommandGate& gate() { return m_gate; }
    Snapshots& snapshots() { return *m_snapshots; }
    ContinuousRun& run() { return *m_run; }
    // Null when the program was given no instance server.
    HandOverQueue* handOver() { return m_handOver.get(); }

    // Asks the main window to close as the user would; true when it has
    // closed. A close held by a snapshot command is carried out when the
    // command has ended (a run ends after its picture in progress): waited
    // for, up to kHeldCloseWaitMs.
    bool requestClose();
    static constexpr int kHeldCloseWaitMs = 3000;

    // Ends the program's work for a termination (a signal, the end of the
    // session), asking nothing: a snapshot run ends after the picture in
    // progress (waited for kRunEndWaitMs at most), pictures the chapter
    // panel has not saved are dropped, and the settings and the playlist are
    // saved (a failure is logged). Then calls `done` with whether both files
    // were written, from the event loop. Once; later calls do nothing.
    void terminate(std::function<void(bool saved)> done);
    static constexpr int kRunEndWaitMs = 1000;
    // How long the file-name label says where a resumed file started.
    static constexpr int kResumeNoteMs = 4000;

private:
    // The connections, part by part (Wiring.cpp).
    void wire(const ProgramServices& services);
    void wireCommands();
    void wireTransport();
    void wireVolume();
    void wirePreviews();
    void wireSnapshots();
    void wireSession();
    void wireDesktop(const ProgramServices& services);
    void wireFullScreen(const ProgramServices& services);
    void wireFilm(const ProgramServices& services);
    void showSnapshotTime(const QString& text, const QString& hint);

    // Declared in the order of making; destroyed in reverse, so the windows
    // (and the views they hold) go before the features and the players.
    std::unique_ptr<IMediaPlayer> m_mainPlayer;
    std::unique_ptr<IMediaPlayer> m_previewPlayer;
    std::unique_ptr<IMediaPlayer> m_snapshotPlayer;
    std::unique_ptr<IMediaPlayer> m_subPlayer;
    Playlist m_playlist;
    MediaTypeRegistry m_mediaTypes;
    ProgramTimers m_timers;
    SliderGate m_sliderGate;
    SnapshotSize m_snapshotSize;
    CommandGate m_gate;
    std::unique_ptr<TimeText> m_timeText;
    PlaybackContext m_context;
    std::unique_ptr<SessionStore> m_sessionStore;
    std::unique_ptr<BusyState> m_busy;
    std::unique_ptr<VolumeControl> m_volume;
    std::unique_ptr<PlaylistCommands> m_commands;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<ListPreview> m_listPreview;
    std::unique_ptr<LevelMeter> m_levels;
    std::unique_ptr<Snapshots> m_snapshots;
    std::unique_ptr<ContinuousRun> m_run;
    std::unique_ptr<ChapterCommands> m_chapter;
    std::unique_ptr<MediaControls> m_mediaControls;
    std::unique_ptr<SeekControl> m_seekControl;
    std::unique_ptr<SeekPreview> m_seekPreview;
    // The film features of the main player. Resume follows the player's
    // loads after the playlist commands (made after them), so its seek
    // comes after what a start does to the slider.
    std::unique_ptr<ResumePositions> m_positions;
    std::unique_ptr<Resume> m_resume;
    std::unique_ptr<Tracks> m_tracks;
    std::unique_ptr<PlaybackSpeed> m_speed;
    std::unique_ptr<FrameStep> m_frameStep;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<HandOverQueue> m_handOver;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<ViewWindow> m_viewWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
    std::unique_ptr<ContinuousDialog> m_continuousDialog;
    std::unique_ptr<ChapterPanel> m_chapterPanel;
    std::unique_ptr<SnapshotSizeDialog> m_sizeDialog;
    SeekInput* m_seekInput = nullptr;
    // Made by wireFullScreen(), owned by the main window.
    FullScreen* m_fullScreen = nullptr;
    VideoMenu* m_videoMenu = nullptr;
    FullScreenStrip* m_strip = nullptr;
    VideoInput* m_videoInput = nullptr;
    IWindowSystem& m_windowSystem;
    bool m_terminating = false;
};

} // namespace velumo
