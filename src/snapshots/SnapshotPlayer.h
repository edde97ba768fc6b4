#pragma once

#include "platform/api/IDialogs.h"
#include "platform/api/IMediaPlayer.h"
#include "playback/Playlist.h"

#include <functional>

namespace velumo {

// Starts loading the playlist's selected entry into the snapshot player and
// returns at once. Once it has loaded (paused at its start), mutes it and
// calls `done(true)`. When no entry is selected (checked within this call),
// or the entry is missing or cannot be loaded (from the event loop), warns
// with a message naming the entry and calls `done(false)`; the snapshot
// player then holds nothing. `done` runs in `context`'s thread and is
// dropped with `context`. A load superseded by another of the snapshot
// player calls `done(false)`, without a warning, when the player next
// answers (before the newer load's `done`).
void loadSelectedEntry(const Playlist& playlist, IMediaPlayer& snapshotPlayer, IDialogs& dialogs,
                       QObject* context, std::function<void(bool loaded)> done);

// Stops and unloads the snapshot player.
void unloadSnapshotPlayer(IMediaPlayer& snapshotPlayer);

} // namespace velumo
