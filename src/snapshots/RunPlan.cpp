/*
 * Hands out run times by adding a fixed step to a float running time. It stops at kMaxShots, at
 * the duration for a continuous run, or after twenty shots for a chapter run.
 */
#include "snapshots/RunPlan.h"

#include <cmath>

namespace velumo {

RunPlan RunPlan::continuous(float startSeconds, float intervalSeconds, float durationSec) {
    return RunPlan(false, startSeconds, intervalSeconds, durationSec);
}

RunPlan RunPlan::chapter(float durationSec) {
    // A 2100 s file gives 100 s steps and shots at 100 through 2000 s.
    return RunPlan(true, 0.0f, durationSec / 21.0f, durationSec);
}

std::optional<float> RunPlan::next() {
    if (m_shots >= kMaxShots)
        return std::nullopt;
    m_t = m_t + m_step;
    if (m_chapter ? m_shots > kChapterShots - 1 : m_t >= m_duration)
        return std::nullopt;
    ++m_shots;
    return m_t;
}

MediaTime RunPlan::seekTarget(float seconds) {
    // Truncation: 1.99999999 s seeks to 19,999,999 units.
    return static_cast<MediaTime>(
        std::trunc(static_cast<double>(seconds) * static_cast<double>(kUnitsPerSecond)));
}

} // namespace velumo
