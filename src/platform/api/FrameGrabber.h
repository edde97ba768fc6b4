#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/IMediaView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <chrono>

namespace velumo {

// One bounded, asynchronous job at a time: seek a player, wait until the
// frame of that seek is ready (and, with a shown view, drawn by it), then
// take the picture. GUI thread only. Nothing waits inside a call: each step
// is ended by the player's or view's signal, or by the step's time limit,
// after which the picture is taken as it is then. The result comes by
// signal, never from within start().
//
// A job is cancelled, without result, when the player loads or drops media
// while it runs, or by cancel().
class FrameGrabber final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultStepTimeout{3000};

    struct Shot {
        // Where to seek; the player clamps it to its media.
        MediaTime time = 0;
        // Size of the picture when taken without a view (player's
        // renderFrame()); with a view the picture has the view's size.
        QSize size;
        std::chrono::milliseconds stepTimeout = kDefaultStepTimeout;
    };

    struct Result {
        // Never null; black where the player had no picture.
        QImage image;
        // The time asked for (Shot::time).
        MediaTime time = 0;
        // A step ran out of time and the picture was taken as it was.
        bool timedOut = false;
    };

    // `view` may be null: pictures are then rendered off screen at
    // Shot::size. A view that is hidden when a shot starts is treated the
    // same way at the view's size. The player (and view) must outlive the
    // grabber.
    explicit FrameGrabber(IMediaPlayer& player, IMediaView* view = nullptr,
                          QObject* parent = nullptr);

    // Starts a shot. False, with nothing started, while another shot runs,
    // when the player holds no media, or when there is neither a view nor a
    // non-empty Shot::size.
    bool start(const Shot& shot);
    bool busy() const { return m_step != Step::Idle; }
    // Ends the running shot without a result or signal.
    void cancel();

signals:
    void grabbed(const velumo::FrameGrabber::Result& result);
    // The media changed while a shot ran; no result follows.
    void cancelled();

private:
    enum class Step { Idle, Seek, Draw };

    void onSeekFinished(SeekSerial serial);
    void onSeekFrameDrawn(SeekSerial serial);
    void onTimeout();
    void onMediaChanged();
    void enterDrawStep();
    void take();
    bool usesView() const;

    IMediaPlayer& m_player;
    QPointer<IMediaView> m_view;
    QTimer m_timer;
    Step m_step = Step::Idle;
    Shot m_shot;
    SeekSerial m_serial = 0;
    bool m_viewShown = false;
    bool m_timedOut = false;
};

} // namespace velumo

Q_DECLARE_METATYPE(velumo::FrameGrabber::Result)
