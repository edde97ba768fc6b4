#pragma once

#include "platform/api/IDesktopControls.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"

#include <QList>
#include <QObject>

#include <functional>

namespace velumo {

// Answers the desktop's player controls (media keys, "now playing" panels)
// with the program's own commands, and keeps what they show in step with
// the main player, the playlist and the volume dial. Raise and quit are the
// windows' business and are not handled here. GUI thread only.
class MediaControls : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlaybackContext context;
        PlaylistCommands& commands;
        Transport& transport;
        VolumeControl& volume;
        IDesktopControls& desktop;
    };

    // Connects to the desktop's requests and publishes the present state.
    explicit MediaControls(const Deps& deps, QObject* parent = nullptr);

    // The play/stop toggle of the Ply/Stp button.
    void playPause();
    // Plays a paused file; nothing else.
    void play();
    // Pauses a playing file; nothing else.
    void pause();
    // The stop side of the toggle: pauses a playing file; without media it
    // switches the transport off, as the button does.
    void stop();
    // Start the entry after (before) the playing one, wrapping at the ends;
    // entries that are missing or do not start are skipped, as at the end of
    // a file, until one starts or every entry has been tried once.
    void next();
    void previous();
    // Seek the main player as the step keys do: the target is passed on
    // and the player keeps it within the file. In 100 ns units.
    void seekBy(MediaTime offset);
    // Seeks to `position`; one before 0 or past the file's length is
    // ignored.
    void setPosition(MediaTime position);
    // Appends `path` and starts it, as a start with a file does.
    void open(const QString& path);
    // Turns the volume dial to `level` (0..1, clamped).
    void setVolume(double level);

    // While held (a snapshot command runs), the requests that would change
    // the main player's file, position or play state (play, pause, stop,
    // next, previous, seeks, open) wait; once released they are carried out
    // in the order they came, from the event loop (a hold taken again before
    // then keeps them waiting). The volume, raise and quit act at once.
    void setHeld(bool held);

private:
    // Carries out `request` now, or keeps it while held.
    void whenFree(std::function<void()> request);
    void runWaiting();
    // Tries the entries from the playing one in `direction` (+1 or -1).
    void step(int direction);
    // The player's state is published once the event loop is reached
    // again: a start passes through "no media" and "paused" on its way to
    // "playing", and only where it ends is shown.
    void schedulePublish();
    void publishState();
    void publishAbilities();

    Deps m_d;
    PlaybackContext& m_c = m_d.context;
    bool m_publishQueued = false;
    bool m_held = false;
    QList<std::function<void()>> m_waiting;
};

} // namespace velumo
