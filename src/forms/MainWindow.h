#pragma once

#include "FileLocation.h"
#include "IAudioMeter.h"
#include "IClipboard.h"
#include "IClock.h"
#include "IDialogs.h"
#include "IFrameSource.h"
#include "IKeyState.h"
#include "IMediaBackend.h"
#include "ListFile.h"
#include "MediaTypes.h"
#include "PlayerState.h"
#include "Playlist.h"
#include "PlaylistCommands.h"
#include "Previews.h"
#include "SeekControl.h"
#include "TimeText.h"
#include "Transport.h"
#include "VolumeControl.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QSplitter;

namespace velumo {

class DropDownNumber;
class PlaylistView;
class PressButton;
class VolumeDial;
class ViewWindow;
class AboutWindow;
class ChapterPanel;
class SeekInput;
class ContinuousDialog;
class SnapshotControls;
class SnapshotSizeDialog;

// What the main window is given by the program entry (or a test).
struct MainWindowServices {
    IMediaBackend& backend;
    IDialogs& dialogs;
    const IClock& clock;
    // The first command-line argument; empty when none was given.
    QString commandLineFile;
    // Where the settings file and the playlist file live.
    FileLocations files;
    // Number formats of the settings file.
    QLocale locale;
    // The output level shown in the level bars; none: the bars stay at 0.
    // Outlives the window.
    const IAudioMeter* audioMeter = nullptr;
    // Takes the pictures of the snapshot commands; the players' own
    // rendering when null.
    IFrameSource* frameSource = nullptr;
    // The key state and clipboard of the snapshot commands; the system's
    // when null.
    IKeyState* keyState = nullptr;
    IClipboard* clipboard = nullptr;
};

// The main window. Owns the main, preview and snapshot players, the timers,
// the shared player state and every control; wires the controls to the
// feature logic, which lives outside the window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The fixed title by which later starts find the running player.
    static const QString kTitle;

    explicit MainWindow(const MainWindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The windows made after this one; set once, before the first show.
    void setSecondaryWindows(ViewWindow* viewWindow, AboutWindow* aboutWindow,
                             ChapterPanel* chapterPanel);
    // The snapshot dialogs; set once, before the first show.
    void setSnapshotWindows(ContinuousDialog* continuousDialog, SnapshotSizeDialog* sizeDialog);

    Playlist& playlist() { return m_playlist; }
    PlayerState& state() { return m_state; }
    PlaylistCommands& commands() { return *m_commands; }
    IMediaPlayer& mainPlayer() { return *m_mainPlayer; }
    QTimer& transportTimer() { return m_transportTimer; }
    const MediaTypeRegistry& mediaTypes() const { return m_mediaTypes; }

    // Writes the settings file and then the playlist file; returns one text
    // per file that could not be written (empty when both were).
    QStringList saveSession();
    // A close is asking the user (its question is open). Another close must
    // not be requested then: Qt would take it for the open one and destroy
    // the native window.
    bool isAskingToClose() const { return m_inCloseQuery; }

signals:
    // The start sequence of the first show has run (what plays first has
    // been started or tried).
    void started();
    // The window has accepted a close (by the user or a later start); the
    // program ends. `saved`: both files were written.
    void closed(bool saved);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void setUp();
    void startSession();
    // Reads the settings file and the playlist file and applies them; false
    // when the playlist file exists but cannot be read (reported).
    bool loadSession();
    // Saves; when a file could not be written, says which and asks whether
    // to close without saving. False keeps the window open.
    bool confirmClose();
    // The window's bounds with its frame.
    QRect outerBounds() const;
    void startFirst();
    void setHints();
    // The seek slider in seconds, for the seek control.
    SeekControl::Slider sliderAccess();
    void wireTransport();
    // The position bar's range for a file `milliseconds` long (0 without a
    // file); its value goes to 0.
    void setBarLength(int milliseconds);

    // Applies what a started file tells the controls.
    void showStartedFile(const StartedFile& file);
    void showAbout();

    MainWindowServices m_services;
    PlayerState m_state;
    Playlist m_playlist;
    MediaTypeRegistry m_mediaTypes;

    std::unique_ptr<IMediaPlayer> m_mainPlayer;
    std::unique_ptr<IMediaPlayer> m_previewPlayer;
    std::unique_ptr<IMediaPlayer> m_snapshotPlayer;
    std::unique_ptr<TimeText> m_timeText;
    std::unique_ptr<PlaylistCommands> m_commands;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<SeekControl> m_seekControl;
    SeekInput* m_seekInput = nullptr;
    std::unique_ptr<VolumeControl> m_volume;
    std::unique_ptr<ListPreview> m_listPreview;
    std::unique_ptr<SeekPreview> m_seekPreview;
    std::unique_ptr<IFrameSource> m_ownFrameSource;
    std::unique_ptr<IKeyState> m_ownKeyState;
    std::unique_ptr<IClipboard> m_ownClipboard;
    std::unique_ptr<SnapshotControls> m_snapshotControls;

    QTimer m_transportTimer;
    QTimer m_meterTimer;
    QTimer m_stepTimer;
    QTimer m_previewTimer;
    QTimer m_seekPreviewTimer;

    ViewWindow* m_viewWindow = nullptr;
    AboutWindow* m_aboutWindow = nullptr;
    ChapterPanel* m_chapterPanel = nullptr;
    ContinuousDialog* m_continuousDialog = nullptr;
    SnapshotSizeDialog* m_sizeDialog = nullptr;
    bool m_shown = false;
    bool m_startBlocked = false;
    bool m_closeSaved = false;
    bool m_inCloseQuery = false;
    // The playlist file's encoding as read at start; the file is written back
    // in it.
    ListEncoding m_listEncoding = ListEncoding::System;
    // The frame the window manager said it would add, asked at first show.
    QMargins m_frame;

    QWidget* clientPanel = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* filePanel = nullptr;
    QWidget* previewPanel = nullptr;
    QWidget* mainPanel = nullptr;
    QWidget* mediaPanel = nullptr;
    PlaylistView* playlistView = nullptr;
    PressButton* nowButton = nullptr;
    PressButton* upButton = nullptr;
    PressButton* downButton = nullptr;
    PressButton* openButton = nullptr;
    PressButton* playStopButton = nullptr;
    PressButton* snapButton = nullptr;
    PressButton* chapterButton = nullptr;
    PressButton* viewButton = nullptr;
    DropDownNumber* stepBox = nullptr;
    QLineEdit* currentTimeBox = nullptr;
    QLineEdit* durationBox = nullptr;
    QLineEdit* previewNameBox = nullptr;
    QLineEdit* previewTimeBox = nullptr;
    QSlider* seekSlider = nullptr;
    QProgressBar* seekBar = nullptr;
    QLabel* fileNameLabel = nullptr;
    VolumeDial* volumeDial = nullptr;
    QProgressBar* levelLeft = nullptr;
    QProgressBar* levelRight = nullptr;
    QWidget* mainView = nullptr;
    QWidget* previewView = nullptr;
    QWidget* snapshotView = nullptr;
};

} // namespace velumo
