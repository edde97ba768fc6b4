#include "playback/FrameStep.h"

namespace velumo {

FrameStep::FrameStep(IMediaPlayer& player, QObject* parent) : QObject(parent), m_player(player) {}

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
