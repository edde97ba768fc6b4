#pragma once

#include "platform/IDialogs.h"
#include "platform/IMediaPlayer.h"
#include "playback/Playlist.h"

namespace velumo {

// Loads the playlist's selected entry into the snapshot player, muted and
// paused at its start. When no entry is selected, or the entry is missing or
// cannot be loaded, warns with a message naming the entry and returns false;
// the snapshot player then holds nothing.
bool loadSelectedEntry(const Playlist& playlist, IMediaPlayer& snapshotPlayer, IDialogs& dialogs);

// Stops and unloads the snapshot player.
void unloadSnapshotPlayer(IMediaPlayer& snapshotPlayer);

} // namespace velumo
