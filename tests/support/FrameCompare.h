#pragma once

#include "platform/api/MediaTime.h"

#include <QImage>
#include <QString>

namespace velumo::test {

// Comparisons of pictures with the frames of moving.mp4 from the generated
// test media (tests/media/make_media.sh): a 320 x 240 clip at 25 frames a
// second, whose frame n ffmpeg extracted as moving-<n>.png.

// 2 ms before frame `n` starts: the time its reference picture was
// extracted at.
MediaTime movingFrameTime(int n);

// The reference picture of frame `n` as RGB32; null when it is missing.
QImage movingReference(int n);

// How far a picture lies from frame n and from its neighbours n - 1 and
// n + 1: the part showing a 4:3 frame fitted into it (black bars around),
// scaled to the clip's size, against each reference, as the mean absolute
// difference per channel (0..255).
struct FrameMatch {
    int frame = 0;
    double own = 0;
    double before = 0;
    double after = 0;

    // Closer to its own frame than to either neighbour.
    bool closest() const { return own < before && own < after; }
    // "frame <n>: <own>, neighbours <before> and <after>"
    QString describe() const;
};

FrameMatch matchFrame(const QImage& picture, int n);

} // namespace velumo::test
