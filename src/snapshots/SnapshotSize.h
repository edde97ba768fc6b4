#pragma once

#include <QSize>

namespace velumo {

// The reduced snapshot's size in pixels: its default, and the range of its
// width and height.
constexpr int kDefaultSnapWidth = 500;
constexpr int kDefaultSnapHeight = 320;
constexpr int kMinSnapSide = 50;
constexpr int kMaxSnapSide = 1000;

// The size of a reduced snapshot and of each picture of a run, in pixels.
// Set from the settings at start and by the reduced-size dialog; read by the
// snapshot commands when they take a picture, and saved at the end. GUI
// thread only.
class SnapshotSize {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    QSize size() const { return {m_width, m_height}; }
    void set(int width, int height) {
        m_width = width;
        m_height = height;
    }

private:
    int m_width = kDefaultSnapWidth;
    int m_height = kDefaultSnapHeight;
};

} // namespace velumo
