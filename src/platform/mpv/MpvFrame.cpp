/*
 * Allocates the 64-byte-aligned buffer that mpv's software renderer draws into in place.
 */
#include "platform/mpv/MpvFrame.h"

#include <algorithm>
#include <cstdlib>

namespace velumo {

QImage MpvFrame::softwareTarget(QSize size) {
    constexpr std::size_t kAlignment = 64;
    if (size.isEmpty())
        return QImage();
    const std::size_t stride =
        (std::size_t(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t bytes = stride * std::size_t(size.height());
    void* pixels = std::aligned_alloc(kAlignment, bytes);
    if (!pixels)
        return QImage();
    // The image frees the buffer with std::free once its last copy goes.
    QImage image(
        static_cast<uchar*>(pixels), size.width(), size.height(), qsizetype(stride),
        QImage::Format_RGB32, [](void* data) { std::free(data); }, pixels);
    // Black, opaque.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + image.width(), qRgb(0, 0, 0));
    }
    return image;
}

} // namespace velumo
