#pragma once

#include "playback/SnapshotSize.h"

#include <QString>
#include <cstdint>

namespace velumo {

// Program-wide player state shared by the features. One instance, owned by
// the program's composition, used on the GUI thread only.
struct PlayerState {
    std::int32_t playIndex = 0;                 // index of the current playlist entry; may be stale
    bool nextPending = false;                   // the next transport tick advances the playlist
    float volumeLevel = 0.5f;                   // volume given to every file loaded, 0..1
    float dialAngle = 0.0f;                     // angle of the volume dial, 0..270 degrees
    std::int32_t stepSeconds = 0;               // play step in seconds, 0 = off
    std::int32_t snapWidth = kDefaultSnapWidth; // reduced snapshot width, pixels
    std::int32_t snapHeight = kDefaultSnapHeight; // reduced snapshot height, pixels
    std::int32_t titleBarOffset = 0;
    // The seek slider's guard: 1 only while the transport timer moves the
    // slider; the slider's change handler seeks only while it is 0.
    std::int32_t sliderGuard = 0;
    // The user holds the seek slider's thumb: the transport and the play
    // step leave the slider alone until it is let go.
    bool sliderHeld = false;

    QString fileDir;     // folder of the playing file, ending with "/"
    QString fileStem;    // file name without folder and extension
    QString playingFile; // path of the playing file
    float durationSec = 0.0f;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    float unitsPerSecond = 0.0f; // 10,000,000 once a file has loaded

    QString previewFile; // path loaded into the list-hover preview
};

} // namespace velumo
