#pragma once

#include "forms/BusyState.h"
#include "platform/api/IClipboard.h"
#include "platform/api/IDialogs.h"
#include "platform/api/IFrameSource.h"
#include "platform/api/IKeyState.h"
#include "snapshots/ChapterCommands.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/Snapshots.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

#include <memory>

class QLineEdit;

namespace velumo {

class ChapterPanel;
class ContinuousDialog;
class PressButton;
class SnapshotSizeDialog;

// Wires the Snap and Chapt buttons, the continuous-snapshot dialog, the
// chapter panel and the reduced-size dialog to the snapshot commands, and
// owns those commands, the gate that lets one of them run at a time and the
// busy state they hold. GUI thread only.
class SnapshotControls : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlayerState& state;
        const Playlist& playlist;
        IMediaPlayer& mainPlayer;
        IMediaPlayer& snapshotPlayer;
        IFrameSource& frames;
        IDialogs& dialogs;
        TimeText& timeText;
        const IClock& clock;
        IKeyState& keys;
        IClipboard& clipboard;
        QLocale locale;
        // The program timers held while a command waits for pictures.
        QList<QTimer*> timers;
        PressButton* snapButton;
        PressButton* chapterButton;
        // The main view, whose size a full-size snapshot takes.
        QWidget* mainView;
        QLineEdit* currentTimeBox;
    };

    explicit SnapshotControls(const Deps& deps, QObject* parent = nullptr);
    ~SnapshotControls() override;

    // The windows made after the main window; null leaves one as it is.
    // Each window is wired once.
    void setWindows(ContinuousDialog* continuousDialog, ChapterPanel* chapterPanel,
                    SnapshotSizeDialog* sizeDialog);

    BusyState& busy() { return m_busy; }
    // Held while a snapshot command runs, from its start to its end.
    CommandGate& gate() { return m_gate; }
    Snapshots& snapshots() { return *m_snapshots; }
    ContinuousRun& run() { return *m_run; }

private:
    void showTime(const QString& text, const QString& hint);
    void showSizeDialog();
    void openContinuousDialog();

    Deps m_d;
    BusyState m_busy;
    CommandGate m_gate;
    std::unique_ptr<Snapshots> m_snapshots;
    std::unique_ptr<ContinuousRun> m_run;
    std::unique_ptr<ChapterCommands> m_chapter;
    QPointer<ContinuousDialog> m_continuousDialog;
    QPointer<ChapterPanel> m_chapterPanel;
    QPointer<SnapshotSizeDialog> m_sizeDialog;
};

} // namespace velumo
