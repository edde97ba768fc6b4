/*
 * Wraps one mpv core's render context and decides where each frame goes. create() tries OpenGL
 * (own context plus off-screen surface) and falls back to mpv's software renderer. mpv's update
 * callback posts processUpdate() to the GUI thread, which offers the frame to the sink through the
 * MpvFrame methods and otherwise renders it into a small discard target so mpv is never left
 * waiting. renderImage() renders the current frame on demand. m_framesTaken counts every frame
 * taken by any path, and in software mode a weak client on the core tracks the video's rotation,
 * which drawInto() applies itself.
 */
#include "platform/mpv/MpvRenderer.h"

#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvProperties.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTransform>
#include <QWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velumo {

namespace {

// mpv resolves OpenGL functions through whichever Qt context is current, so this only works while
// a CurrentContext is active, as it is during mpv_render_context_create() in init(); with none
// current it returns null.
void* getProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    return reinterpret_cast<void*>(context->getProcAddress(name));
}

// Size of the off-screen target that takes frames nobody shows.
const QSize kDiscardSize(16, 16);

// reply_userdata of the properties the rotation watch observes.
constexpr std::uint64_t kWatchFrameRotation = 1;
constexpr std::uint64_t kWatchTrackRotation = 2;
constexpr std::uint64_t kWatchHandedRotation = 3;

// Makes a context current for the scope of one render call.
class CurrentContext {
public:
    // m_ok is false for a null context or a failed makeCurrent(), and the destructor only releases
    // a context it made current. In software mode both pointers are null, so the guard does
    // nothing and ok() is false.
    CurrentContext(QOpenGLContext* context, QSurface* surface)
        : m_context(context), m_ok(context && context->makeCurrent(surface)) {}
    ~CurrentContext() {
        if (m_ok)
            m_context->doneCurrent();
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    bool ok() const { return m_ok; }

private:
    QOpenGLContext* m_context;
    bool m_ok;
};

} // namespace

MpvRenderer::MpvRenderer(Api api, const QString& name) : m_api(api), m_name(name) {}

// Computed once per process and cached in the function static. It refuses a plain QCoreApplication
// and the offscreen and minimal platforms; otherwise it only checks that a context can be created,
// without making it current.
bool MpvRenderer::openGlUsable() {
    static const bool usable = [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return usable;
}

// Makes a probe context current on an off-screen surface to read GL_RENDERER, lowercases it and
// matches it against known software rasteriser names. An empty string also counts as software. The
// result and its log line come once per process.
bool MpvRenderer::openGlAccelerated() {
    static const bool accelerated = [] {
        if (!openGlUsable())
            return false;
        QOpenGLContext probe;
        QOffscreenSurface surface;
        surface.setFormat(probe.format());
        surface.create();
        if (!probe.create() || !probe.makeCurrent(&surface))
            return false;
        const auto* name =
            reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER));
        const QByteArray renderer = name ? QByteArray(name).toLower() : QByteArray();
        probe.doneCurrent();
        const bool software = renderer.isEmpty() || renderer.contains("llvmpipe") ||
                              renderer.contains("softpipe") || renderer.contains("swrast") ||
                              renderer.contains("software");
        qCInfo(lcMpv) << "OpenGL renderer" << renderer
                      << (software ? "draws in software: views use mpv's software renderer"
                                   : "draws on a GPU: views use OpenGL");
        return !software;
    }();
    return accelerated;
}

MpvRenderer::Api MpvRenderer::cheapestApi() {
    return openGlAccelerated() ? Api::OpenGL : Api::Software;
}

// OpenGL is tried only when usable; a failed OpenGL init falls back to Software on the same core
// with a warning. A requested OpenGL that is not usable goes to Software silently. A null core, or
// a failed software init, gives null.
std::unique_ptr<MpvRenderer> MpvRenderer::create(mpv_handle* core, Api api, const QString& name) {
    if (!core)
        return nullptr;
    if (api == Api::OpenGL && openGlUsable()) {
        std::unique_ptr<MpvRenderer> renderer(new MpvRenderer(Api::OpenGL, name));
        if (renderer->init(core))
            return renderer;
        qCWarning(lcMpv) << name << "falls back to software rendering";
    }
    std::unique_ptr<MpvRenderer> renderer(new MpvRenderer(Api::Software, name));
    if (renderer->init(core))
        return renderer;
    return nullptr;
}

bool MpvRenderer::init(mpv_handle* core) {
    const bool gl = m_api == Api::OpenGL;
    if (gl) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        // Drawing must never wait for the display's refresh.
        format.setSwapInterval(0);
        m_gl = std::make_unique<QOpenGLContext>();
        m_gl->setFormat(format);
        if (!m_gl->create()) {
            qCWarning(lcMpv) << m_name << "cannot make an OpenGL context";
            m_gl.reset();
            return false;
        }
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->setFormat(m_gl->format());
        m_surface->create();
    }
    // The context must be current before mpv_render_context_create() so mpv's OpenGL setup can
    // resolve functions through getProcAddress; the scope keeps it current until init() returns.
    CurrentContext current(m_gl.get(), m_surface.get());
    if (gl && !current.ok()) {
        qCWarning(lcMpv) << m_name << "cannot use its OpenGL context";
        m_surface.reset();
        m_gl.reset();
        return false;
    }

    if (!gl) {
        // As mpv's OpenGL renderer draws by default: bilinear scaling, no
        // dithering. Also the cheapest.
        for (const auto& [option, value] : {std::pair{mpvnames::kOptZimgScaler, "bilinear"},
                                            std::pair{mpvnames::kOptZimgDither, "no"}}) {
            // Failures of these quality options are only logged; rendering works without them.
            const int err = mpv_set_property_string(core, option, value);
            if (err < 0)
                qCWarning(lcMpv) << m_name << "cannot set" << option << ":"
                                 << mpv_error_string(err);
        }
        // A frame that reaches the software renderer marked as turned by a
        // quarter makes mpv abort: without this no picture is drawn at all.
        const int err =
            mpv_set_property_string(core, mpvnames::kOptVideoRotate, mpvnames::kValueNo);
        if (err < 0) {
            qCWarning(lcMpv) << m_name << "cannot keep frames as stored:" << mpv_error_string(err);
            return false;
        }
        // A failed watch is only logged: m_rotation then stays 0 and frames are drawn as stored.
        if (!watchRotation(core))
            qCWarning(lcMpv) << m_name << "cannot follow the video's rotation";
    }
    // mpv_render_param takes a non-const void*, hence the cast on the constant API name.
    char* apiType = const_cast<char*>(gl ? MPV_RENDER_API_TYPE_OPENGL : MPV_RENDER_API_TYPE_SW);
    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    // The list ends at the first empty entry.
    mpv_render_param params[3] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {}, {}};
    if (gl)
        params[1] = {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit};
    // On failure the OpenGL context and surface stay allocated until the destructor.
    const int err = mpv_render_context_create(&m_render, core, params);
    if (err < 0) {
        qCWarning(lcMpv) << m_name << "cannot make an mpv render context (" << apiType
                         << "):" << mpv_error_string(err);
        m_render = nullptr;
        return false;
    }
    // Registered only once the context exists; the callback may fire on an mpv thread at once,
    // which onUpdate() handles by posting.
    mpv_render_context_set_update_callback(m_render, &MpvRenderer::onUpdate, this);
    return true;
}

// Order matters: the sink's redraw function is cleared first so it no longer reaches this object,
// the watch client's callback is detached before it is destroyed, and the update callback is
// detached with the context current before the framebuffer and render context are freed.
MpvRenderer::~MpvRenderer() {
    if (m_sink)
        m_sink->setRedraw({});
    if (m_watch) {
        // Once this returns the wakeup callback runs no more.
        mpv_set_wakeup_callback(m_watch, nullptr, nullptr);
        mpv_destroy(m_watch);
        m_watch = nullptr;
    }
    if (!m_render)
        return;
    CurrentContext current(m_gl.get(), m_surface.get());
    // Once this returns no update callback runs any more.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    m_fbo.reset();
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

// A weak client, so it does not keep the core alive. The three properties are observed as INT64
// under the kWatch ids; any failed observe destroys the client and leaves m_watch null, which
// readWatchEvents() treats as nothing to read.
bool MpvRenderer::watchRotation(mpv_handle* core) {
    m_watch = mpv_create_weak_client(core, nullptr);
    if (!m_watch)
        return false;
    for (const auto& [id, name] :
         {std::pair{kWatchFrameRotation, mpvnames::kPropFrameRotation},
          std::pair{kWatchTrackRotation, mpvnames::kPropTrackRotation},
          std::pair{kWatchHandedRotation, mpvnames::kPropOutputRotation}}) {
        if (mpv_observe_property(m_watch, id, name, MPV_FORMAT_INT64) < 0) {
            mpv_destroy(m_watch);
            m_watch = nullptr;
            return false;
        }
    }
    mpv_set_wakeup_callback(m_watch, &MpvRenderer::onWatchWakeup, this);
    return true;
}

void MpvRenderer::onWatchWakeup(void* context) {
    // Runs on an mpv thread: only post.
    auto* self = static_cast<MpvRenderer*>(context);
    // exchange() returns the previous value, so many wakeups before the queued read runs post it
    // only once.
    if (!self->m_watchPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvRenderer::readWatchEvents, Qt::QueuedConnection);
}

void MpvRenderer::readWatchEvents() {
    // Cleared before draining, so a wakeup during the drain posts a new read instead of being
    // lost.
    m_watchPosted = false;
    if (!m_watch)
        return;
    for (;;) {
        // A zero timeout drains only what is queued and never blocks the GUI thread.
        const mpv_event* event = mpv_wait_event(m_watch, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto* change = static_cast<const mpv_event_property*>(event->data);
        // Unavailable (no video, or no rotation stored) reads as 0.
        const std::int64_t value = change->format == MPV_FORMAT_INT64 && change->data
                                       ? *static_cast<const std::int64_t*>(change->data)
                                       : 0;
        if (event->reply_userdata == kWatchFrameRotation)
            m_frameRotation = value;
        else if (event->reply_userdata == kWatchTrackRotation)
            m_trackRotation = value;
        else if (event->reply_userdata == kWatchHandedRotation)
            m_handedRotation = value;
    }
    // As mpv takes it: the frame's own rotation first, else the track's;
    // turned by whole quarters only.
    const std::int64_t degrees = m_frameRotation != 0 ? m_frameRotation : m_trackRotation;
    // Rounds to the nearest quarter in 0..270. Example: -90 gives -90, +360 gives 270, +45 gives
    // 315, /90 gives 3, times 90 gives 270; 100 gives 505/90 = 5, %4 = 1, so 90; 359 gives 764/90
    // = 8, %4 = 0, so 0.
    const int rotation = static_cast<int>((((degrees % 360) + 360 + 45) / 90) % 4) * 90;
    if (rotation == m_rotation)
        return;
    m_rotation = rotation;
    // The frame shown was turned the old way: draw it again.
    if (m_render)
        postUpdate();
}

void MpvRenderer::onUpdate(void* context) {
    // Runs on an mpv thread: only post.
    static_cast<MpvRenderer*>(context)->postUpdate();
}

// Same single-post pattern as onWatchWakeup(); processUpdate() clears the flag first thing.
void MpvRenderer::postUpdate() {
    if (!m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(this, &MpvRenderer::processUpdate, Qt::QueuedConnection);
}

// The redraw lambda captures this; the destructor hands the sink an empty function so it cannot
// call back into a destroyed renderer.
void MpvRenderer::setSink(MpvFrameSink* sink) {
    m_sink = sink;
    if (m_sink)
        m_sink->setRedraw([this] { postUpdate(); });
}

// When there is no sink or drawFrame() declines, the frame still has to be consumed, so it goes to
// the discard target.
void MpvRenderer::processUpdate() {
    m_updatePosted = false;
    if (!m_render)
        return;
    if (m_sink && m_sink->drawFrame(*this))
        return;
    // mpv waits for its frames to be taken: take it where nobody sees it.
    renderOffscreen();
}

// Called before every render, so the count, and serial() as the sink sees it, already includes the
// frame about to be drawn.
void MpvRenderer::takeUpdate() {
    if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) {
        ++m_framesTaken;
        emit frameTaken();
    }
}

// Only the first failure over the renderer's life is logged; callers still emit renderFailed()
// every time.
void MpvRenderer::logFailure(const char* what, int err) {
    if (m_failureLogged)
        return;
    m_failureLogged = true;
    qCWarning(lcMpv) << m_name << what << "failed:" << mpv_error_string(err);
}

// The caller must have the context current. Internal format 0 lets mpv choose; block 0 keeps the
// render from waiting for the frame's display time.
bool MpvRenderer::renderGlFbo(int fbo, QSize size, bool flip) {
    takeUpdate();
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flipY = flip ? 1 : 0;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int err = mpv_render_context_render(m_render, params);
    if (err < 0) {
        logFailure("OpenGL rendering", err);
        emit renderFailed();
        return false;
    }
    return true;
}

bool MpvRenderer::renderSoftware(void* pixels, QSize size, std::size_t stride) {
    // mpv's software renderer aborts the process on a frame marked as
    // turned (it crops the frame to the turned shape): such frames are never
    // drawn, nor taken.
    if (m_handedRotation % 360 != 0) {
        logFailure("software rendering of a turned frame", MPV_ERROR_UNSUPPORTED);
        emit renderFailed();
        return false;
    }
    takeUpdate();
    // mpv takes the size as int[2] and the stride as size_t; the pixels must match
    // kSoftwareRenderFormat.
    int target[2] = {size.width(), size.height()};
    char* format = const_cast<char*>(mpvnames::kSoftwareRenderFormat);
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, target},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int err = mpv_render_context_render(m_render, params);
    if (err < 0) {
        logFailure("software rendering", err);
        emit renderFailed();
        return false;
    }
    return true;
}

void MpvRenderer::renderOffscreen() {
    // m_scratch is reallocated only when its size differs, which includes its first use as a null
    // 0x0 image.
    if (m_api == Api::Software) {
        if (m_scratch.size() != kDiscardSize)
            m_scratch = softwareTarget(kDiscardSize);
        // Nobody sees it: not turned.
        if (!m_scratch.isNull())
            renderSoftware(m_scratch.bits(), m_scratch.size(),
                           static_cast<std::size_t>(m_scratch.bytesPerLine()));
        return;
    }
    CurrentContext current(m_gl.get(), m_surface.get());
    if (!current.ok())
        return;
    // Created lazily at the discard size; if renderImageNow() has replaced it with another size,
    // that one is reused as it is.
    if (!m_fbo)
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(kDiscardSize);
    renderGlFbo(static_cast<int>(m_fbo->handle()), m_fbo->size(), false);
}

// A null render context or an empty size gives a null image without rendering.
QImage MpvRenderer::renderImage(QSize size) {
    if (!m_render || size.isEmpty())
        return QImage();
    const std::uint64_t before = m_framesTaken;
    QImage image = renderImageNow(size);
    // A frame taken here has not been shown: let the sink draw it too.
    if (m_framesTaken != before && m_sink)
        postUpdate();
    return image;
}

QImage MpvRenderer::renderImageNow(QSize size) {
    // Goes through drawInto() so the software path applies the video's rotation.
    if (m_api == Api::Software) {
        QImage image = softwareTarget(size);
        if (!drawInto(image))
            return QImage();
        // mpv leaves the padding byte undefined; the copy is opaque.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xff000000u;
        }
        return image;
    }
    CurrentContext current(m_gl.get(), m_surface.get());
    if (!current.ok())
        return QImage();
    // The framebuffer is replaced only when the requested size differs.
    if (!m_fbo || m_fbo->size() != size)
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
    if (!renderGlFbo(static_cast<int>(m_fbo->handle()), size, false))
        return QImage();
    // toImage() turns OpenGL's bottom-up rows into an upright image.
    return m_fbo->toImage(false).convertToFormat(QImage::Format_RGB32);
}

// The renderer's own context is made current on the view's window; buffers are swapped only after
// a successful render and the context is released either way.
bool MpvRenderer::drawToWindow(QWindow& window, QSize pixelSize) {
    if (!m_render || m_api != Api::OpenGL || pixelSize.isEmpty())
        return false;
    if (!m_gl->makeCurrent(&window))
        return false;
    const bool drawn =
        renderGlFbo(static_cast<int>(m_gl->defaultFramebufferObject()), pixelSize, true);
    if (drawn)
        m_gl->swapBuffers(&window);
    m_gl->doneCurrent();
    return drawn;
}

// Clears to opaque black. In software mode m_gl is null, so this does nothing.
void MpvRenderer::clearWindow(QWindow& window) {
    if (!m_gl || !m_gl->makeCurrent(&window))
        return;
    m_gl->functions()->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_gl->functions()->glClear(GL_COLOR_BUFFER_BIT);
    m_gl->swapBuffers(&window);
    m_gl->doneCurrent();
}

bool MpvRenderer::drawInto(QImage& image) {
    // Only Format_RGB32 matches the byte layout mpv is told to write.
    if (!m_render || m_api != Api::Software || image.isNull() ||
        image.format() != QImage::Format_RGB32)
        return false;
    if (m_rotation == 0)
        return renderSoftware(image.bits(), image.size(),
                              static_cast<std::size_t>(image.bytesPerLine()));
    // Drawn as stored into a target turned back by the rotation, then
    // turned onto the image: fitted and barred as mpv's OpenGL renderer
    // shows it.
    const QSize stored = m_rotation == 180 ? image.size() : image.size().transposed();
    if (m_stored.size() != stored)
        m_stored = softwareTarget(stored);
    if (m_stored.isNull() ||
        !renderSoftware(m_stored.bits(), stored, static_cast<std::size_t>(m_stored.bytesPerLine())))
        return false;
    // A turn by quarters moves pixels only (no filtering).
    const QImage turned = m_stored.transformed(QTransform().rotate(m_rotation));
    // Guards against copying between images of different shape.
    if (turned.size() != image.size())
        return false;
    // Copied row by row for exactly width*4 bytes, because the two images' bytesPerLine may
    // differ.
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), turned.constScanLine(y), std::size_t(rowBytes));
    return true;
}

} // namespace velumo
