/*
 * Runs a seek-then-grab job as a small state machine on m_step. start() seeks and enters Seek;
 * seekFinished, or the timer, moves the job to Draw or straight to take(); seekFrameDrawn, or the
 * timer again, ends it in take(). Seek serials tie signals to the job, so only serials at or after
 * the one start() got count. A single-shot timer bounds each step, and a media load or loss
 * cancels the job.
 */
#include "platform/api/FrameGrabber.h"

namespace velumo {

FrameGrabber::FrameGrabber(IMediaPlayer& player, IMediaView* view, QObject* parent)
    : QObject(parent), m_player(player), m_view(view) {
    // Registered so that Result can travel through queued connections.
    qRegisterMetaType<Result>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FrameGrabber::onTimeout);
    connect(&m_player, &IMediaPlayer::seekFinished, this, &FrameGrabber::onSeekFinished);
    connect(&m_player, &IMediaPlayer::loaded, this, &FrameGrabber::onMediaChanged);
    connect(&m_player, &IMediaPlayer::stateChanged, this, [this](MediaState state) {
        if (state == MediaState::Unavailable)
            onMediaChanged();
    });
    if (view)
        connect(view, &IMediaView::seekFrameDrawn, this, &FrameGrabber::onSeekFrameDrawn);
}

bool FrameGrabber::usesView() const {
    return m_view && m_viewShown;
}

bool FrameGrabber::start(const Shot& shot) {
    if (busy() || m_player.state() == MediaState::Unavailable)
        return false;
    if (!m_view && shot.size.isEmpty())
        return false;
    m_shot = shot;
    m_timedOut = false;
    // Whether the view is shown is fixed at start. For a hidden view, its pixel size replaces
    // Shot::size so the off-screen render matches it.
    m_viewShown = m_view && m_view->isShown();
    if (m_view && !m_viewShown)
        m_shot.size = m_view->pixelSize();
    m_serial = m_player.seek(shot.time);
    // Serial 0 means the player started no seek.
    if (m_serial == 0)
        return false;
    m_step = Step::Seek;
    m_timer.start(m_shot.stepTimeout);
    return true;
}

void FrameGrabber::cancel() {
    m_timer.stop();
    m_step = Step::Idle;
}

void FrameGrabber::onSeekFinished(SeekSerial serial) {
    // Older serials belong to earlier seeks and are ignored.
    if (m_step != Step::Seek || serial < m_serial)
        return;
    enterDrawStep();
}

void FrameGrabber::enterDrawStep() {
    if (!usesView()) {
        take();
        return;
    }
    // The view may already have drawn this seek's frame before seekFinished arrived; then there is
    // nothing to wait for.
    if (m_view->lastDrawnSeek() >= m_serial) {
        take();
        return;
    }
    m_step = Step::Draw;
    m_timer.start(m_shot.stepTimeout);
}

void FrameGrabber::onSeekFrameDrawn(SeekSerial serial) {
    if (m_step == Step::Draw && serial >= m_serial)
        take();
}

void FrameGrabber::onTimeout() {
    if (m_step == Step::Idle)
        return;
    m_timedOut = true;
    // A seek that timed out still waits for drawing, under a fresh time limit.
    if (m_step == Step::Seek)
        enterDrawStep();
    else
        take();
}

void FrameGrabber::onMediaChanged() {
    if (!busy())
        return;
    cancel();
    emit cancelled();
}

void FrameGrabber::take() {
    m_timer.stop();
    // The job goes Idle before emitting, so a slot of grabbed() can start the next shot.
    m_step = Step::Idle;
    Result result;
    result.time = m_shot.time;
    result.timedOut = m_timedOut;
    result.image = usesView() ? m_view->grab() : m_player.renderFrame(m_shot.size);
    // A null picture is replaced by black at Shot::size, at least 1x1.
    if (result.image.isNull()) {
        result.image = QImage(m_shot.size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        result.image.fill(Qt::black);
    }
    emit grabbed(result);
}

} // namespace velumo
