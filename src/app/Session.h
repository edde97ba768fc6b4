#pragma once

#include "app/ProgramTimers.h"
#include "app/SessionStore.h"
#include "app/Settings.h"
#include "platform/api/IDialogs.h"
#include "playback/Playlist.h"
#include "playback/PlaylistCommands.h"
#include "playback/SeekControl.h"
#include "playback/VolumeControl.h"
#include "snapshots/SnapshotSize.h"

#include <QObject>
#include <QRect>
#include <QStringList>

#include <functional>

namespace velumo {

class Resume;
class ResumePositions;

// The main window as the session sees it.
struct SessionWindow {
    // Places the window at the stored outer bounds (frame included).
    std::function<void(const StoredSettings& stored)> place;
    // The window's outer bounds, frame included.
    std::function<QRect()> outerBounds;
    // Shows the play step in the step box, as the user would choose it.
    std::function<void(int seconds)> showStep;
    // Hides the windows that show a player beside the main window's own.
    std::function<void()> hideViews;
};

// The life of one run's session: at the main window's first show it reads
// the settings file and the playlist file into the features and starts what
// plays first; at a close it writes them back and, when one could not be
// written, asks whether to close without saving. Made with the features it
// restores, each of which outlives it. GUI thread only (the question runs a
// modal dialog and so a nested event loop).
class Session : public QObject {
    Q_OBJECT
public:
    struct Parts {
        SessionStore& store;
        Playlist& playlist;
        PlaylistCommands& commands;
        VolumeControl& volume;
        SeekControl& seek;
        SnapshotSize& snapshotSize;
        IDialogs& dialogs;
        ProgramTimers& timers;
        // The first command-line argument; empty when none was given.
        QString commandLineFile;
        // Where files were left: the switch is read with the settings and
        // the positions file at start; at a save the playing file is left
        // and the positions file written with the settings. Both outlive
        // the session; null: nothing resumes.
        Resume* resume = nullptr;
        ResumePositions* positions = nullptr;
    };

    Session(const Parts& parts, SessionWindow window, QObject* parent = nullptr);

    // The main window's first show: reads the files, places the window and
    // restores the features. Unless the playlist file could not be read, the
    // transport, seek-preview and step timers stop and what plays first (the
    // command line's file, else the list's last entry) starts from the event
    // loop, after which started() is emitted.
    void start();

    // A close of the main window asks: true when it may close. Saves; when a
    // file could not be written, says which and asks whether to close
    // without saving. A close asked for while that question is open (a later
    // start, a signal) waits for the user's answer to it: false. Emits
    // closed() before it returns true.
    bool mayClose();
    // The question of a close is open. Another close must not be requested
    // then: Qt would take it for the open one and destroy the native window.
    bool isAskingToClose() const { return m_asking; }

    // Writes the settings file and then the playlist file; returns one text
    // per file that could not be written (empty when both were).
    QStringList save();

signals:
    // What plays first has been started or tried.
    void started();
    // The main window is closing; the program ends. `saved`: both files were
    // written.
    void closed(bool saved);

private:
    // Reads the settings file and the playlist file and applies them; false
    // when the playlist file exists but cannot be read (reported).
    bool load();
    void startFirst();

    Parts m_p;
    SessionWindow m_window;
    bool m_asking = false;
};

} // namespace velumo
