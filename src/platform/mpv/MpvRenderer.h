#pragma once

#include "platform/mpv/MpvFrame.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QSurface;
class QWindow;

namespace velumo {

// The mpv render context of one core, with what it renders through: its own
// OpenGL context (and an off-screen surface), or mpv's software renderer.
// Made after the core and destroyed before it. GUI thread only; rendering
// never blocks waiting for a frame's display time.
//
// mpv's software renderer cannot turn a picture (mpv aborts the process on
// a frame marked as turned by a quarter): with Api::Software mpv hands the
// frames over as stored, and the renderer turns the picture itself by the
// video's rotation, which it follows through a client of its own on the
// core.
//
// The OpenGL context belongs to the renderer, not to any widget: a view
// makes it current on its own native window to draw, and renderImage() uses
// an off-screen surface and framebuffer, so a player renders whether or not
// a view exists, is shown, or moves to another top-level window.
//
// Drawing goes one way: the renderer offers each frame to its sink (a view)
// as an MpvFrame, which the sink draws onto its own target during the call;
// the sink asks for a frame again only through the function the renderer
// handed it. The renderer knows no view, and no view calls it.
class MpvRenderer final : public QObject, private MpvFrame {
    Q_OBJECT

public:
    using Api = MpvRenderApi;

    // Null (and the reason logged) if no render context could be made with
    // either API. OpenGL falls back to Software. `name` is used in log
    // output.
    static std::unique_ptr<MpvRenderer> create(mpv_handle* core, Api api, const QString& name);
    ~MpvRenderer() override;

    // Whether OpenGL can be used in this process (a GUI application on a
    // platform with OpenGL).
    static bool openGlUsable();
    // Whether OpenGL is usable and drawn by a GPU, not by a software
    // rasteriser (llvmpipe, softpipe, swrast), which costs more CPU than
    // mpv's software renderer.
    static bool openGlAccelerated();
    // The API that shows pictures at the least CPU on this machine: OpenGL
    // where a GPU draws it, else Software.
    static Api cheapestApi();

    Api api() const override { return m_api; }

    // The sink offered each new frame first; null for none. A new sink is
    // handed its redraw function at once. The sink must unset itself before
    // it is destroyed.
    void setSink(MpvFrameSink* sink);

    // The current frame rendered into a new image of `size` pixels, as a
    // view of that size shows it (fitted, black bars). Null for an empty
    // size or when rendering failed.
    QImage renderImage(QSize size);

    // Number of frames taken from mpv so far; grows by one for each new
    // frame rendered anywhere.
    std::uint64_t framesTaken() const { return m_framesTaken; }

    // Offers a pending frame now (to the sink, else off screen), as the
    // update callback would.
    void processUpdate();

signals:
    // A new frame was taken from mpv (by any of the render calls).
    void frameTaken();
    // A render call could not draw the current video: mpv refused it, or
    // (Api::Software) mpv was about to hand over a frame marked as turned,
    // which its software renderer cannot draw. May come for every call.
    void renderFailed();

private:
    // MpvFrame: the current frame, as handed to the sink.
    std::uint64_t serial() const override { return m_framesTaken; }
    bool drawToWindow(QWindow& window, QSize pixelSize) override;
    void clearWindow(QWindow& window) override;
    bool drawInto(QImage& image) override;

    MpvRenderer(Api api, const QString& name);
    // Posts processUpdate() unless it is posted already.
    void postUpdate();
    bool init(mpv_handle* core);
    static void onUpdate(void* context);
    // Asks mpv whether a new frame is waiting; counts it as taken.
    void takeUpdate();
    bool renderGlFbo(int fbo, QSize size, bool flip);
    bool renderSoftware(void* pixels, QSize size, std::size_t stride);
    static void onWatchWakeup(void* context);
    bool watchRotation(mpv_handle* core);
    void readWatchEvents();
    void renderOffscreen();
    QImage renderImageNow(QSize size);
    void logFailure(const char* what, int err);

    Api m_api;
    QString m_name;
    mpv_render_context* m_render = nullptr;
    std::unique_ptr<QOpenGLContext> m_gl;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QImage m_scratch;
    // The video as stored, before it is turned into a target.
    QImage m_stored;
    // Weak client that follows the video's rotation (Api::Software).
    mpv_handle* m_watch = nullptr;
    std::atomic<bool> m_watchPosted{false};
    std::int64_t m_frameRotation = 0;
    std::int64_t m_trackRotation = 0;
    // The rotation mpv marks the frames it hands over with; 0 as long as
    // they come as stored.
    std::int64_t m_handedRotation = 0;
    // Degrees clockwise (0, 90, 180 or 270) the software renderer turns the
    // frames mpv hands it; always 0 with OpenGL (mpv turns them itself).
    int m_rotation = 0;
    MpvFrameSink* m_sink = nullptr;
    std::atomic<bool> m_updatePosted{false};
    bool m_frameWaiting = false;
    std::uint64_t m_framesTaken = 0;
    bool m_failureLogged = false;
};

} // namespace velumo
