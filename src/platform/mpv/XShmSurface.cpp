/*
 * Puts pictures onto an X window through a BGRX image whose pixels live in a System V shared
 * memory segment that the X server also attaches, so XShmPutImage copies them without sending
 * pixel data over the connection. create() checks the window's visual and probes with a 1x1
 * allocation. image() reallocates whenever the size changes, and otherwise waits for the last put
 * to be read. put() sends the image without waiting and marks it pending. Each allocate() first
 * calls release(), so at most one segment is held, and it is detached on both sides before being
 * dropped.
 */
#include "platform/mpv/XShmSurface.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace velumo {

namespace {

Q_LOGGING_CATEGORY(lcShm, "velumo.mpv.shm")

Display* qtDisplay() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Set by catchError() while a request is checked.
bool g_requestFailed = false;

// Installed only around XShmAttach in allocate(); it records that any X error arrived, and Xlib
// ignores its return value.
int catchError(Display*, XErrorEvent*) {
    g_requestFailed = true;
    return 0;
}

// Rows of whole 64-byte blocks: 16 pixels of 4 bytes.
constexpr int kRowPixels = 16;

} // namespace

struct XShmSurface::Shared {
    XImage* image = nullptr;
    XShmSegmentInfo info{};
    QSize size;
};

bool XShmSurface::available() {
    Display* display = qtDisplay();
    return display && XShmQueryExtension(display);
}

std::unique_ptr<XShmSurface> XShmSurface::create(WId window) {
    Display* display = qtDisplay();
    if (!display || !window || !XShmQueryExtension(display))
        return nullptr;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, Window(window), &attributes) || !attributes.visual)
        return nullptr;
    const Visual* visual = attributes.visual;
    if (attributes.depth != 24 || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        qCInfo(lcShm) << "the window's visual is not 32-bit BGRX: no shared image";
        return nullptr;
    }
    std::unique_ptr<XShmSurface> surface(
        new XShmSurface(display, window, attributes.visual, attributes.depth));
    // A probe: the server must reach this process's memory (a local
    // server).
    if (!surface->allocate(QSize(1, 1)))
        return nullptr;
    return surface;
}

XShmSurface::XShmSurface(void* display, WId window, void* visual, int depth)
    : m_display(display), m_window(window), m_visual(visual), m_depth(depth) {
    auto* d = static_cast<Display*>(m_display);
    XGCValues values{};
    values.graphics_exposures = False;
    // With graphics exposures off, putting the image generates no GraphicsExpose or NoExpose
    // events for the view to handle.
    m_gc = XCreateGC(d, Window(m_window), GCGraphicsExposures, &values);
    // Black wherever the server uncovers the window before a picture comes.
    XSetWindowBackground(d, Window(m_window), BlackPixel(d, DefaultScreen(d)));
}

XShmSurface::~XShmSurface() {
    release();
    if (m_gc)
        XFreeGC(static_cast<Display*>(m_display), static_cast<GC>(m_gc));
}

bool XShmSurface::allocate(QSize size) {
    release();
    auto* d = static_cast<Display*>(m_display);
    auto shared = std::make_unique<Shared>();
    // The width is rounded up to whole 16-pixel blocks: a 100-pixel-wide picture gets rows of 112
    // pixels, or 448 bytes.
    const int width = (size.width() + kRowPixels - 1) / kRowPixels * kRowPixels;
    shared->image =
        XShmCreateImage(d, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap, nullptr,
                        &shared->info, unsigned(width), unsigned(size.height()));
    if (!shared->image)
        return false;
    const auto dropImage = [&] {
        // A shared image's data is not the image's to free.
        shared->image->data = nullptr;
        XDestroyImage(shared->image);
    };
    // The QImage below assumes 4-byte pixels and a stride of exactly the padded width; if the
    // server's layout differs, the rows would not line up.
    if (shared->image->bits_per_pixel != 32 || shared->image->bytes_per_line != width * 4) {
        dropImage();
        return false;
    }
    const std::size_t bytes =
        std::size_t(shared->image->bytes_per_line) * std::size_t(size.height());
    // For a 100x50 picture this is 448 * 50 = 22400 bytes, visible width and padding included.
    shared->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shared->info.shmid < 0) {
        dropImage();
        return false;
    }
    void* address = shmat(shared->info.shmid, nullptr, 0);
    // shmat() reports failure as the address -1.
    if (address == reinterpret_cast<void*>(-1)) { // NOLINT(performance-no-int-to-ptr)
        shmctl(shared->info.shmid, IPC_RMID, nullptr);
        dropImage();
        return false;
    }
    shared->info.shmaddr = shared->image->data = static_cast<char*>(address);
    // The server only reads the segment, since it copies from it onto the window.
    shared->info.readOnly = True;
    g_requestFailed = false;
    // X errors arrive asynchronously; XSync forces the round trip, so a failed attach reaches
    // catchError before the previous handler is restored.
    XErrorHandler previous = XSetErrorHandler(&catchError);
    const Status attached = XShmAttach(d, &shared->info);
    XSync(d, False);
    XSetErrorHandler(previous);
    // The segment goes once both sides have detached it.
    shmctl(shared->info.shmid, IPC_RMID, nullptr);
    if (!attached || g_requestFailed) {
        qCInfo(lcShm) << "the X server cannot attach shared memory: no shared image";
        shmdt(address);
        dropImage();
        return false;
    }
    shared->size = size;
    // The QImage wraps the shared memory without owning it and keeps the visible width, while its
    // stride carries the padding.
    m_image = QImage(static_cast<uchar*>(address), size.width(), size.height(),
                     qsizetype(shared->image->bytes_per_line), QImage::Format_RGB32);
    // Only the visible pixels of each row are blackened; the padding is left as it is.
    for (int y = 0; y < m_image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        std::fill(row, row + m_image.width(), qRgb(0, 0, 0));
    }
    m_shared = std::move(shared);
    return true;
}

void XShmSurface::release() {
    m_image = QImage();
    m_putPending = false;
    if (!m_shared)
        return;
    auto* d = static_cast<Display*>(m_display);
    // Detaching on the server's side and syncing first ensures the server no longer reads the
    // memory when shmdt() unmaps it.
    XShmDetach(d, &m_shared->info);
    // The server has let go of the memory once this returns.
    XSync(d, False);
    shmdt(m_shared->info.shmaddr);
    m_shared->image->data = nullptr;
    XDestroyImage(m_shared->image);
    m_shared.reset();
}

QImage* XShmSurface::image(QSize size) {
    if (size.isEmpty())
        return nullptr;
    // A new size always means a new segment, and release() inside allocate() also clears any
    // pending put.
    if (!m_shared || m_shared->size != size) {
        if (!allocate(size))
            return nullptr;
    } else if (m_putPending) {
        // The round trip ensures the server has finished copying the last put before the caller
        // draws over the same memory.
        XSync(static_cast<Display*>(m_display), False);
        m_putPending = false;
    }
    return &m_image;
}

void XShmSurface::put() {
    if (!m_shared)
        return;
    auto* d = static_cast<Display*>(m_display);
    // Passing False asks for no completion event, so completion is learned only through the XSync
    // in image().
    XShmPutImage(d, Window(m_window), static_cast<GC>(m_gc), m_shared->image, 0, 0, 0, 0,
                 unsigned(m_shared->size.width()), unsigned(m_shared->size.height()), False);
    XFlush(d);
    m_putPending = true;
}

void XShmSurface::clear() {
    auto* d = static_cast<Display*>(m_display);
    // The window's background was set to black in the constructor, so clearing it shows black.
    XClearWindow(d, Window(m_window));
    XFlush(d);
}

} // namespace velumo
