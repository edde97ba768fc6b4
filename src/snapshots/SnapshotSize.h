#pragma once

#include <QSize>

namespace velumo {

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
    int m_width = 500;
    int m_height = 320;
};

} // namespace velumo
