#pragma once

#include "app/ProgramTimers.h"
#include "app/SessionStore.h"
#include "platform/api/IAudioMeter.h"
#include "platform/api/IDialogs.h"
#include "platform/api/IMediaBackend.h"
#include "playback/LevelMeter.h"
#include "playback/PlayerState.h"
#include "playback/Playlist.h"
#include "playback/PlaylistCommands.h"
#include "playback/Previews.h"
#include "playback/SeekControl.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"

#include <QWidget>

class QBoxLayout;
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
class FullScreen;
class FullScreenStrip;
class SeekInput;
class VideoInput;
class VideoMenu;

// What the main window shows and wires, made before it; each outlives the
// window.
struct MainWindowParts {
    // Makes the views of the main, preview and snapshot players.
    IMediaBackend& backend;
    IDialogs& dialogs;
    PlayerState& state;
    Playlist& playlist;
    IMediaPlayer& mainPlayer;
    IMediaPlayer& previewPlayer;
    IMediaPlayer& snapshotPlayer;
    ProgramTimers& timers;
    PlaylistCommands& commands;
    Transport& transport;
    VolumeControl& volume;
    ListPreview& listPreview;
    // Reads the files at the first show and writes them at close.
    SessionStore& session;
    // The output level shown in the level bars; none: the bars stay at 0.
    IAudioMeter* audioMeter = nullptr;
    // The first command-line argument; empty when none was given.
    QString commandLineFile;
};

// What the main window wires that is made after its controls (from
// seekSlider() and snapshotWidgets()), and the windows made after it; each
// outlives the window.
struct MainWindowLinks {
    SeekControl& seek;
    SeekPreview& seekPreview;
    ViewWindow& viewWindow;
    AboutWindow& aboutWindow;
    ChapterPanel& chapterPanel;
};

// The main window: lays out the controls and the three views and connects
// them to the parts it is given; runs the start sequence at the first show
// and the save at close.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The fixed title by which later starts find the running player.
    static const QString kTitle;

    // Lays out the controls and makes the views; connectParts() wires them.
    explicit MainWindow(const MainWindowParts& parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The controls the snapshot commands work on.
    struct SnapshotWidgets {
        PressButton* snapButton;
        PressButton* chapterButton;
        // The main view, whose size a full-size snapshot takes.
        QWidget* mainView;
        QLineEdit* currentTimeBox;
    };
    SnapshotWidgets snapshotWidgets() const;
    // The seek slider in seconds, for the seek control.
    SeekControl::Slider seekSliderAccess();
    // Connects the controls to the parts; once, before the first show.
    void connectParts(const MainWindowLinks& links);
    // Made by connectParts().
    FullScreen& fullScreen() { return *m_fullScreen; }
    VideoMenu& videoMenu() { return *m_videoMenu; }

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
    // The layout, panel by panel.
    void buildLayout();
    QWidget* buildMainPanel();
    QWidget* buildControlStrip(QWidget* parent);
    QWidget* buildOpenPlayPanel(QWidget* strip);
    QWidget* buildSnapPanel(QWidget* strip);
    QWidget* buildSeekPanel(QWidget* strip);
    QWidget* buildDialPanel(QWidget* strip);
    QWidget* buildLevelPanel(QWidget* strip);
    QWidget* buildFilePanel();
    QWidget* buildListPanel(QWidget* filePanel);
    void buildSnapshotView();

    // The wiring, part by part.
    void wireCommands();
    void wireTransport(SeekControl& seek);
    void wireVolume();
    void wireListPreview();
    void wireSeekPreview(SeekPreview& seekPreview, ViewWindow& viewWindow);
    void wireFullScreen();
    void setUp();

    void startSession();
    // Reads the settings file and the playlist file and applies them; false
    // when the playlist file exists but cannot be read (reported).
    bool loadSession();
    // Places the window where the settings put it, frame included.
    void placeStored(const StoredSettings& stored);
    // Saves; when a file could not be written, says which and asks whether
    // to close without saving. False keeps the window open.
    bool confirmClose();
    // The window's bounds with its frame.
    QRect outerBounds() const;
    void startFirst();
    void setHints();
    // The position bar's range for a file `milliseconds` long (0 without a
    // file); its value goes to 0.
    void setBarLength(int milliseconds);

    // Applies what a started file tells the controls.
    void showStartedFile(const StartedFile& file);
    void showAbout();

    // Slider and bar positions are held in milliseconds.
    static constexpr double kSliderUnitsPerSecond = 1000.0;

    MainWindowParts m_parts;
    ViewWindow* m_viewWindow = nullptr;
    AboutWindow* m_aboutWindow = nullptr;
    ChapterPanel* m_chapterPanel = nullptr;
    SeekControl* m_seekControl = nullptr;
    SeekInput* m_seekInput = nullptr;
    FullScreen* m_fullScreen = nullptr;
    FullScreenStrip* m_fullScreenStrip = nullptr;
    VideoInput* m_videoInput = nullptr;
    VideoMenu* m_videoMenu = nullptr;
    bool m_shown = false;
    bool m_startBlocked = false;
    bool m_closeSaved = false;
    bool m_inCloseQuery = false;
    // The frame the window manager said it would add, asked at first show.
    QMargins m_frame;

    QWidget* clientPanel = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* filePanel = nullptr;
    QWidget* previewPanel = nullptr;
    QWidget* mainPanel = nullptr;
    QWidget* mediaPanel = nullptr;
    QWidget* controlStrip = nullptr;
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
