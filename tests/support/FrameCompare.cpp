/*
 * Scores how closely a captured picture matches frame n of the moving test clip. matchFrame cuts
 * the clip's fitted area out of the picture with fittedPart, scales it to 320 x 240 RGB32, and
 * measures it with meanDifference against the reference pictures of frame n and of both
 * neighbours, which movingReference reads from the test media folder.
 */
#include "FrameCompare.h"

#include <QRect>

#include <algorithm>

namespace velumo::test {

namespace {

constexpr int kFramesPerSecond = 25;
constexpr QSize kClipSize(320, 240);

// The part of `picture` that shows the clip fitted into it, at the clip's
// size.
QImage fittedPart(const QImage& picture) {
    // The smaller ratio keeps the whole clip inside the picture: for 1920 x 1080, min(6, 4.5) =
    // 4.5 gives 1440 x 1080, centred at x 240, y 0.
    const double scale = std::min(double(picture.width()) / kClipSize.width(),
                                  double(picture.height()) / kClipSize.height());
    const QSize shown(qRound(kClipSize.width() * scale), qRound(kClipSize.height() * scale));
    const QRect area(
        QPoint((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
        shown);
    return picture.copy(area)
        .scaled(kClipSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Every second pixel of every second row of two RGB32 pictures of one size.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    // Divides by the three channels and the sampled pixel count (160 x 120 at the clip's size),
    // giving a mean per channel.
    return sum / (3.0 * (a.width() / 2) * (a.height() / 2));
}

} // namespace

MediaTime movingFrameTime(int n) {
    // Frame 3 maps to 3 / 25 - 0.002 = 0.118 seconds.
    return mediaTimeFromSeconds(double(n) / kFramesPerSecond - 0.002);
}

QImage movingReference(int n) {
    return QImage(QStringLiteral(VELUMO_TEST_MEDIA_DIR "/moving-%1.png").arg(n))
        .convertToFormat(QImage::Format_RGB32);
}

QString FrameMatch::describe() const {
    return QStringLiteral("frame %1: %2, neighbours %3 and %4")
        .arg(frame)
        .arg(own)
        .arg(before)
        .arg(after);
}

FrameMatch matchFrame(const QImage& picture, int n) {
    const QImage part = fittedPart(picture);
    return {n, meanDifference(part, movingReference(n)),
            meanDifference(part, movingReference(n - 1)),
            meanDifference(part, movingReference(n + 1))};
}

} // namespace velumo::test
