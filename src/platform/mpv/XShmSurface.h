#pragma once

#include <QImage>
#include <QSize>
#include <QWindow>

#include <memory>

namespace velumo {

// Puts pictures onto one native X window through an image in memory shared
// with the X server (MIT-SHM): a picture drawn into image() reaches the
// window with one copy, made by the server, and nothing is composed on the
// way. Uses Qt's own X connection: GUI thread only. The window must outlive
// this object.
class XShmSurface {
public:
    // Whether the application runs on X11 and the server offers shared
    // images.
    static bool available();
    // A surface for `window` (created, on Qt's X connection); null unless
    // available() and the window's visual stores 24-bit colour as 32-bit
    // pixels with blue in the low byte (Format_RGB32), or when the server
    // could not attach the memory.
    static std::unique_ptr<XShmSurface> create(WId window);
    ~XShmSurface();
    XShmSurface(const XShmSurface&) = delete;
    XShmSurface& operator=(const XShmSurface&) = delete;

    // The image of `size` pixels to draw the next picture into:
    // Format_RGB32, each row starting on a 64-byte boundary, black when
    // new, its padding bytes undefined. Null when no image of that size
    // could be made. Waits (one round trip) for the server to have read the
    // picture put before, so that it is not drawn over while being read.
    QImage* image(QSize size);
    // Puts the image onto the window's top left corner.
    void put();
    // Fills the window with black.
    void clear();

private:
    struct Shared;
    explicit XShmSurface(void* display, WId window, void* visual, int depth);
    bool allocate(QSize size);
    void release();

    void* m_display;
    WId m_window;
    void* m_visual;
    int m_depth;
    void* m_gc = nullptr;
    std::unique_ptr<Shared> m_shared;
    QImage m_image;
    bool m_putPending = false;
};

} // namespace velumo
