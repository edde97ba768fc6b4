#pragma once

namespace velumo {

// The reduced snapshot's size in pixels: its default, and the range of its
// width and height.
constexpr int kDefaultSnapWidth = 500;
constexpr int kDefaultSnapHeight = 320;
constexpr int kMinSnapSide = 50;
constexpr int kMaxSnapSide = 1000;

} // namespace velumo
