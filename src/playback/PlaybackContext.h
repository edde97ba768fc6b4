#pragma once

#include "platform/api/IDialogs.h"
#include "platform/api/IMediaPlayer.h"
#include "playback/Playlist.h"
#include "playback/TimeText.h"

namespace velumo {

// What the playback and snapshot features share: the playlist (with the
// index of the playing entry), the main player, the main player's time text
// and the message dialogs. Each feature takes its own extras besides. The
// referenced objects are made by the program before the features and
// outlive them. GUI thread only.
struct PlaybackContext {
    Playlist& playlist;
    IMediaPlayer& mainPlayer;
    TimeText& timeText;
    IDialogs& dialogs;
};

} // namespace velumo
