#pragma once

#include "app/Settings.h"
#include "platform/api/IMediaBackend.h"
#include "platform/api/IWindowSystem.h"
#include "playback/Playlist.h"
#include "playback/PlaylistCommands.h"

#include <QWidget>

#include <functional>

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

// The players whose pictures the main window shows, and the list it shows;
// each outlives the window.
struct MainWindowViews {
    // Makes the views of the three players.
    IMediaBackend& backend;
    IMediaPlayer& mainPlayer;
    IMediaPlayer& previewPlayer;
    IMediaPlayer& snapshotPlayer;
    Playlist& playlist;
};

// The main window: lays out the controls and the three views, shows what it
// is told and reports what the user does, through its controls' own signals
// (controls()) and its own. The program connects both to the features.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The fixed title by which later starts find the running player.
    static const QString kTitle;

    // `windowSystem` tells the frame the window manager will add at the
    // first placement; `mayClose`, asked at every close, keeps the window
    // open by answering false (none: every close is accepted).
    MainWindow(const MainWindowViews& views, IWindowSystem& windowSystem,
               std::function<bool()> mayClose, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The controls, for the program to connect.
    struct Controls {
        PlaylistView* playlistView;
        PressButton* nowButton;
        PressButton* upButton;
        PressButton* downButton;
        PressButton* openButton;
        PressButton* playStopButton;
        PressButton* snapButton;
        PressButton* chapterButton;
        PressButton* viewButton;
        DropDownNumber* stepBox;
        QLineEdit* currentTimeBox;
        QLineEdit* previewNameBox;
        QLineEdit* previewTimeBox;
        QSlider* seekSlider;
        QProgressBar* seekBar;
        VolumeDial* volumeDial;
        // The panel of the main view and the seek panel.
        QWidget* mediaPanel;
        // The main view, whose size a full-size snapshot takes.
        QWidget* mainView;
        // What full screen hides and gives back.
        QSplitter* splitter;
        QWidget* filePanel;
        QWidget* controlStrip;
        QLineEdit* durationBox;
    };
    Controls controls() const;

    // The seek slider in seconds. A write is limited to the range and
    // reports a change only when the value changes.
    double sliderValue() const;
    double sliderMaximum() const;
    void setSliderValue(double seconds);

    // Places the window where the settings put it, frame included: kept as
    // stored while its title bar can be grabbed on a screen, else moved onto
    // the nearest one; sizes mended.
    void placeStored(const StoredSettings& stored);
    // The window's bounds with its frame.
    QRect outerBounds() const;

    // What the controls show of the main player.
    void showStartedFile(const StartedFile& file);
    // The position bar's range for a file `milliseconds` long (0 without a
    // file); its value goes to 0.
    void setBarLength(int milliseconds);
    // The position bar as a busy bar, until setBarLength().
    void showBusyBar();
    // Called when the main player stops buffering or becomes unavailable.
    void endBusyBarAfterBuffering();
    void endBusyBarWhenUnavailable();
    void showFileName(const QString& text);
    QString fileNameText() const;
    // The playing speed beside the time ("×1.5"); empty hides it.
    void showSpeed(const QString& text);
    void followBar(double seconds);
    void showCurrentTime(const QString& text, const QString& hint);
    void showLevels(int left, int right);
    void showPreviewName(const QString& name);
    void showPreviewTime(const QString& text);
    // Sets the window's fixed title again when something changed it.
    void keepTitle();
    // Scrolls the list back to its left edge.
    void scrollListHome();

signals:
    // The window is shown for the first time.
    void firstShown();
    // Local paths and network addresses dropped on the window, in order.
    void filesDropped(const QStringList& entries);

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
    void setUp();
    void setHints();

    // Slider and bar positions are held in milliseconds.
    static constexpr double kSliderUnitsPerSecond = 1000.0;

    MainWindowViews m_views;
    IWindowSystem& m_windowSystem;
    std::function<bool()> m_mayClose;
    bool m_shown = false;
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
    QLabel* speedLabel = nullptr;
    VolumeDial* volumeDial = nullptr;
    QProgressBar* levelLeft = nullptr;
    QProgressBar* levelRight = nullptr;
    QWidget* mainView = nullptr;
    QWidget* previewView = nullptr;
    QWidget* snapshotView = nullptr;
};

} // namespace velumo
