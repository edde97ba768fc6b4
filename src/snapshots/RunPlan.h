#pragma once

#include "platform/api/MediaTime.h"

#include <cstdint>
#include <optional>

namespace velumo {

// The times of a continuous or chapter run, in 32-bit floating-point seconds
// as the run adds them up.
//
// Continuous: from `startSeconds`, one shot every `intervalSeconds`; the
// first lies one interval after the start; the run stops before a time at
// or past `durationSec`. Chapter: twenty shots at durationSec / 21 steps from
// 0. Either stops after at most kMaxShots shots.
class RunPlan {
public:
    static constexpr std::int32_t kMaxShots = 1'000'000;
    static constexpr std::int32_t kChapterShots = 20;

    static RunPlan continuous(float startSeconds, float intervalSeconds, float durationSec);
    static RunPlan chapter(float durationSec);

    // The time of the next shot, counted as made; none when the run stops
    // before it.
    std::optional<float> next();
    // Shots handed out so far.
    std::int32_t shotsMade() const { return m_shots; }

    // Where a shot at `seconds` seeks: seconds x 10,000,000, cut toward
    // zero.
    static MediaTime seekTarget(float seconds);

private:
    RunPlan(bool chapter, float start, float step, float durationSec)
        : m_chapter(chapter), m_t(start), m_step(step), m_duration(durationSec) {}

    bool m_chapter;
    float m_t;
    float m_step;
    float m_duration;
    std::int32_t m_shots = 0;
};

} // namespace velumo
