#pragma once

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

class MpvRenderer;

// Shows the frames of a renderer on screen (a view). Called on the GUI
// thread only.
class MpvFrameSink {
public:
    // mpv has a new frame, or wants the current one drawn again. Returns
    // true if the sink drew it; otherwise the renderer takes the frame off
    // screen, so that mpv can go on.
    virtual bool drawFrame(MpvRenderer& renderer) = 0;

protected:
    ~MpvFrameSink() = default;
};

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
class MpvRenderer final : public QObject {
    Q_OBJECT

public:
    enum class Api {
        OpenGL,
        Software,
    };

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

    Api api() const { return m_api; }
    // The OpenGL context (Api::OpenGL); null for Software.
    QOpenGLContext* glContext() const { return m_gl.get(); }

    // The sink asked first for each new frame; null for none. The sink must
    // unset itself before it is destroyed.
    void setSink(MpvFrameSink* sink) { m_sink = sink; }

    // The current frame rendered into a new image of `size` pixels, as a
    // view of that size shows it (fitted, black bars). Null for an empty
    // size or when rendering failed.
    QImage renderImage(QSize size);

    // OpenGL: draws the current frame onto `window` (an exposed OpenGL
    // window) at `pixelSize` and swaps its buffers. True when drawn.
    bool renderToWindow(QWindow* window, QSize pixelSize);
    // Software: draws the current frame into `image` (Format_RGB32, its own
    // size; the alpha byte is left as mpv writes it). True when drawn. An
    // image from softwareTarget() is drawn into directly; any other costs
    // mpv a copy of the frame.
    bool renderInto(QImage& image);
    // A black Format_RGB32 image of `size` whose rows start on 64-byte
    // boundaries, as mpv's software renderer wants them to draw in place.
    static QImage softwareTarget(QSize size);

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
    MpvRenderer(Api api, const QString& name);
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
