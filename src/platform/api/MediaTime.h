#pragma once

#include <cmath>
#include <cstdint>

namespace velumo {

// Media time: signed count of 100 ns units, 10,000,000 to the second.
using MediaTime = std::int64_t;

inline constexpr MediaTime kUnitsPerSecond = 10'000'000;

// Seconds to media time, rounded to the nearest unit with halves to even.
inline MediaTime mediaTimeFromSeconds(double seconds) {
    return static_cast<MediaTime>(std::nearbyint(seconds * static_cast<double>(kUnitsPerSecond)));
}

} // namespace velumo
