#pragma once

#include "FakeDialogs.h"
#include "platform/api/IMediaPlayer.h"
#include "playback/PlaybackContext.h"
#include "playback/Playlist.h"
#include "playback/TimeText.h"

namespace velumo::test {

// A PlaybackContext around a test's player, with an empty playlist and
// fake dialogs (or the test's own). Header only: link velumo_playback.
struct ContextFor {
    explicit ContextFor(IMediaPlayer& player) : ContextFor(player, fakeDialogs) {}
    ContextFor(IMediaPlayer& player, IDialogs& dialogs)
        : timeText(player), context{playlist, player, timeText, dialogs} {}
    ContextFor(const ContextFor&) = delete;
    ContextFor& operator=(const ContextFor&) = delete;

    FakeDialogs fakeDialogs;
    Playlist playlist;
    TimeText timeText;
    PlaybackContext context;
};

} // namespace velumo::test
