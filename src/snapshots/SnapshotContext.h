#pragma once

#include "platform/api/IFrameSource.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "snapshots/CommandGate.h"
#include "snapshots/IBusyState.h"
#include "snapshots/SnapshotSize.h"

namespace velumo {

// What the snapshot commands share besides the playback context: the file
// in the main player (where its pictures go, its length), the size of a
// reduced picture, the snapshot player and the frame source that take the
// pictures, the busy state they hold while they wait for one and the gate
// that lets one command run at a time. Each referenced object outlives the
// commands. GUI thread only.
struct SnapshotContext {
    PlaybackContext playback;
    const PlayingFile& playing;
    const SnapshotSize& size;
    IMediaPlayer& snapshotPlayer;
    IFrameSource& frames;
    IBusyState& busy;
    CommandGate& gate;
};

} // namespace velumo
