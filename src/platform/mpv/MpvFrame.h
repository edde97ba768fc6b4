#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

class QWindow;

namespace velumo {

// The APIs mpv renders pictures with.
enum class MpvRenderApi {
    OpenGL,
    Software,
};

// The current picture of a renderer, handed to its sink to be drawn. Valid
// only during the MpvFrameSink::drawFrame() call that hands it over; GUI
// thread only.
class MpvFrame {
public:
    virtual MpvRenderApi api() const = 0;
    // Number of frames taken from mpv so far; it grows by one for each new
    // frame rendered anywhere (a grab too).
    virtual std::uint64_t serial() const = 0;

    // OpenGL: draws the frame onto `window` (an exposed OpenGL window) at
    // `pixelSize` and swaps its buffers. True when drawn.
    virtual bool drawToWindow(QWindow& window, QSize pixelSize) = 0;
    // OpenGL: fills `window` (exposed) with black.
    virtual void clearWindow(QWindow& window) = 0;
    // Software: draws the frame into `image` (Format_RGB32, its own size;
    // the alpha byte is left as mpv writes it). True when drawn. An image
    // from softwareTarget() is drawn into directly; any other costs mpv a
    // copy of the frame.
    virtual bool drawInto(QImage& image) = 0;

    // A black Format_RGB32 image of `size` whose rows start on 64-byte
    // boundaries, as mpv's software renderer wants them to draw in place.
    // Null for an empty size.
    static QImage softwareTarget(QSize size);

protected:
    ~MpvFrame() = default;
};

// Shows the frames of a renderer on screen (a view). The renderer calls it;
// it never calls the renderer but through what the renderer hands it. GUI
// thread only.
class MpvFrameSink {
public:
    // mpv has a new frame, or the current one is to be drawn again. True if
    // the sink drew it; otherwise the renderer takes the frame off screen,
    // so that mpv can go on.
    virtual bool drawFrame(MpvFrame& frame) = 0;
    // The renderer that feeds this sink hands it `redraw`, which has the
    // current frame offered again (posted: several calls offer it once);
    // an empty function once no renderer feeds the sink.
    virtual void setRedraw(std::function<void()> redraw) = 0;

protected:
    ~MpvFrameSink() = default;
};

} // namespace velumo
