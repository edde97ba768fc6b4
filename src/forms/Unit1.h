#pragma once

#include "FileLocation.h"
#include "IClock.h"
#include "IDialogs.h"
#include "IMediaBackend.h"
#include "ListFile.h"
#include "MediaTypes.h"
#include "PlayControl.h"
#include "PlayerState.h"
#include "Playlist.h"
#include "TimeText.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class QSpinBox;
class QSplitter;

namespace velumo {

class PlaylistView;
class PressButton;
class VolumeDial;
class TForm2;
class TForm3;
class TForm5;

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
};

// The main window. Owns the main, preview and snapshot players, the timers,
// the shared player state and every control; wires the controls to the
// feature logic, which lives outside the window.
class TFormKaspo1 : public QWidget, private IPlayControlView {
    Q_OBJECT
public:
    // The fixed title by which later starts find the running player.
    static const QString kTitle;

    explicit TFormKaspo1(const MainWindowServices& services, QWidget* parent = nullptr);
    ~TFormKaspo1() override;

    // The windows made after this one; set once, before the first show.
    void setSecondaryWindows(TForm2* form2, TForm3* form3, TForm5* form5);

    Playlist& playlist() { return m_playlist; }
    PlayerState& state() { return m_state; }
    PlayControl& playControl() { return *m_playControl; }
    IMediaPlayer& mainPlayer() { return *MediaPlayer_main; }
    QTimer& transportTimer() { return timMain; }
    const MediaTypeRegistry& mediaTypes() const { return m_mediaTypes; }

signals:
    // The start sequence of the first show has run (what plays first has
    // been started or tried).
    void started();
    // The window has accepted a close (by the user or a later start); the
    // program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void FormCreate();
    void FormShow();
    // Reads the settings file and the playlist file and applies them; false
    // when the playlist file exists but cannot be read (reported).
    bool iniYomu();
    // Saves; false (after reporting why) when a file could not be written,
    // and the window then stays open.
    bool FormCloseQuery();
    bool iniKaku();
    // The window's bounds with its frame.
    QRect outerBounds() const;
    void startFirst();
    void hintSet();
    void pnlFileResize();
    void ctbrStepChange();

    // IPlayControlView
    void hideChapterImages() override;
    void setFileLabel(const QString& name) override;
    void resetSeekRange(double maxSeconds) override;
    void applyPlayStep() override;
    void setDialRotation(float degrees) override;
    QLineEdit& totalTimeBox() override;
    void scrollListHome() override;
    void showAbout() override;

    MainWindowServices m_services;
    PlayerState m_state;
    Playlist m_playlist;
    MediaTypeRegistry m_mediaTypes;

    std::unique_ptr<IMediaPlayer> MediaPlayer_main;
    std::unique_ptr<IMediaPlayer> MediaPlayer_pre;
    std::unique_ptr<IMediaPlayer> MediaPlayer_snap;
    std::unique_ptr<TimeWriter> m_timeWriter;
    std::unique_ptr<PlayControl> m_playControl;

    QTimer timMain;
    QTimer timerKey;
    QTimer timTrack;
    QTimer timPre;
    QTimer timSub;

    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    TForm5* m_form5 = nullptr;
    bool m_shown = false;
    bool m_startBlocked = false;
    // The playlist file's encoding as read at start; the file is written back
    // in it.
    ListEncoding m_listEncoding = ListEncoding::System;
    // The frame the window manager said it would add, asked at first show.
    QMargins m_frame;

    QWidget* Panel1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* pnlFile = nullptr;
    QWidget* pnlPView = nullptr;
    QWidget* pnlMain = nullptr;
    QWidget* pnlMedia = nullptr;
    PlaylistView* ListBox1 = nullptr;
    PressButton* btnNowi = nullptr;
    PressButton* btnUp = nullptr;
    PressButton* btnDown = nullptr;
    PressButton* btnFileOpen = nullptr;
    PressButton* btnStopPlay = nullptr;
    PressButton* btnSnap = nullptr;
    PressButton* btnChap = nullptr;
    PressButton* btnView = nullptr;
    QSpinBox* ctbrStep = nullptr;
    QLineEdit* edNow = nullptr;
    QLineEdit* edNagasa = nullptr;
    QLineEdit* edPRev = nullptr;
    QLineEdit* edPRevTime = nullptr;
    QSlider* TrackBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblPrgFilmei = nullptr;
    VolumeDial* Pie1 = nullptr;
    QProgressBar* pbarVolL = nullptr;
    QProgressBar* pbarVolR = nullptr;
    QWidget* MediaPlayerControl_main = nullptr;
    QWidget* MediaPlayerControl_pre = nullptr;
    QWidget* MediaPlayerControl_snap = nullptr;
};

} // namespace velumo
