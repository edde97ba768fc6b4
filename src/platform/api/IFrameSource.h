#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <chrono>
#include <optional>

namespace velumo {

// Takes the picture a player shows, for the snapshot commands: either the
// current picture, or the picture after a seek, once the frame of that seek
// is ready. GUI thread only; one request at a time.
//
// Every request is bounded: once `timeout` has passed, the picture is taken
// as it is then and the result says so. The result comes by signal from the
// event loop, never from within start(). Nothing in between waits in a
// nested event loop.
class IFrameSource : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    struct Request {
        IMediaPlayer* player = nullptr;
        // Where to seek first; none for the current picture.
        std::optional<MediaTime> seekTo;
        // The picture's size in pixels, as a view of that size shows the
        // player (scaled to fit, proportions kept, black bars).
        QSize size;
        std::chrono::milliseconds timeout = kDefaultTimeout;
    };

    struct Result {
        QImage image; // never null; black where the player had no picture
        // The player's position when the picture was taken: for a seek, the
        // position it reported once the seek was issued (the target, clamped
        // to the media).
        MediaTime position = 0;
        bool timedOut = false;
    };

    using QObject::QObject;
    ~IFrameSource() override = default;

    // Starts a request. False, with nothing started and no signal to follow,
    // while another request runs, when the player holds no media, or for an
    // empty size.
    virtual bool start(const Request& request) = 0;
    virtual bool busy() const = 0;
    // Ends the running request; no signal follows.
    virtual void cancel() = 0;

signals:
    void taken(const velumo::IFrameSource::Result& result);
    // The player's media changed while a request ran; no result follows.
    void cancelled();
};

} // namespace velumo

Q_DECLARE_METATYPE(velumo::IFrameSource::Result)
