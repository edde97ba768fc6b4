/*
 * Forwards next and previous frame requests to the main player and, when stepFrame reports a step,
 * emits the new position.
 */
#include "playback/FrameStep.h"

namespace velumo {

FrameStep::FrameStep(const PlaybackContext& context, QObject* parent)
    : QObject(parent), m_player(context.mainPlayer) {}

void FrameStep::next() {
    step(true);
}

void FrameStep::previous() {
    step(false);
}

void FrameStep::step(bool forward) {
    if (m_player.stepFrame(forward) != 0)
        emit stepped(m_player.currentTime());
}

} // namespace velumo
