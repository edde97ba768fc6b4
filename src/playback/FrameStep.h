#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"
#include "playback/PlaybackContext.h"

#include <QObject>

namespace velumo {

// Frame steps of the main player: next() shows the next frame, previous()
// the one before, each stopping playback first. Nothing happens without
// media or for media without a picture. GUI thread only; the player must
// outlive this object.
class FrameStep : public QObject {
    Q_OBJECT
public:
    // Steps the context's main player.
    explicit FrameStep(const PlaybackContext& context, QObject* parent = nullptr);

    void next();
    void previous();

signals:
    // A step was made: the player stands at `position` (the time box and
    // the position bar follow it) and has stopped.
    void stepped(velumo::MediaTime position);

private:
    void step(bool forward);

    IMediaPlayer& m_player;
};

} // namespace velumo
