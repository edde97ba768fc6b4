#pragma once

#include "platform/api/FrameGrabber.h"
#include "platform/api/IFrameSource.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace velumo {

// IFrameSource on the players' own rendering, so that neither the screen
// nor windows lying over a view play a part. A request with a seek runs a
// FrameGrabber for the player without a view: the frame of that
// seek, rendered off screen at the request's size. A request for the current
// picture renders the player's current frame at the request's size on the
// next turn of the event loop. GUI thread only; the players must outlive
// their requests (a destroyed player's grabber goes with it).
class PlayerFrameSource final : public IFrameSource {
    Q_OBJECT
public:
    explicit PlayerFrameSource(QObject* parent = nullptr);
    ~PlayerFrameSource() override;

    bool start(const Request& request) override;
    bool busy() const override;
    void cancel() override;

private:
    FrameGrabber& grabberFor(IMediaPlayer& player);
    void onGrabbed(FrameGrabber* grabber, const FrameGrabber::Result& result);
    void onGrabberCancelled(FrameGrabber* grabber);
    void takeCurrent();

    QHash<IMediaPlayer*, FrameGrabber*> m_grabbers;
    FrameGrabber* m_active = nullptr;
    QPointer<IMediaPlayer> m_currentOf;
    QSize m_size;
    MediaTime m_position = 0;
    QTimer m_currentTimer;
};

} // namespace velumo
