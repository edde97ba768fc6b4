#pragma once

#include "MediaTime.h"

#include <QSizeF>
#include <QString>

namespace velumo {

enum class MediaState {
    Unavailable = 0, // no media loaded
    Playing = 1,     // loaded and running
    Stopped = 2,     // loaded and paused
};

// One media player. All calls are made on the GUI thread and never block
// longer than the bounded wait of load(). Reads come from cached state and
// are cheap enough for timer ticks and paint code.
class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;

    // Drops whatever media the player held, then loads `path` (also when it
    // equals the current one, so the file starts again from its beginning).
    // Waits, bounded, until the media is loaded or has failed. Returns false
    // on failure; the player then holds no media. A loaded file is paused at
    // its start until play().
    virtual bool load(const QString& path) = 0;
    // The path loaded last; empty without media.
    virtual QString fileName() const = 0;

    virtual void play() = 0;  // no effect without media
    virtual void stop() = 0;  // pauses; keeps the media; no effect without media
    virtual void clear() = 0; // drops the media and empties fileName()

    virtual MediaState state() const = 0;
    // Length and position; both 0 without media. Once the file has played
    // to its end, currentTime() equals duration() exactly.
    virtual MediaTime duration() const = 0;
    virtual MediaTime currentTime() const = 0;
    // Absolute seek; ignored without media. currentTime() reports the target
    // straight away.
    virtual void setCurrentTime(MediaTime t) = 0;

    // Picture size in pixels; 0 x 0 without media or without picture.
    virtual QSizeF videoSize() const = 0;

    // Volume 0..1; reads 1 without media. setVolume() is ignored without
    // media; volume() then returns the value the back end accepted.
    virtual float volume() const = 0;
    virtual void setVolume(float v) = 0;
};

} // namespace velumo
