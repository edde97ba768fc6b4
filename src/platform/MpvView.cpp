/*
 * Draws one mpv player's picture in a widget, either through an OpenGL child whose paintGL calls
 * back into the view, or through mpv's software renderer into a QImage that paintEvent paints.
 * mpv's update callback runs on an mpv thread and only posts one queued processRenderUpdate().
 * That call then schedules a repaint, renders off screen, or renders the software image. The
 * shared state is m_render: it is made at construction for software or once the child's GL context
 * exists, and it is freed while that context is still current. releasePlayer() frees it before the
 * player's mpv core goes. A failed GL setup queues a switch to software.
 */
#include "MpvView.h"

#include "MpvHandle.h"
#include "MpvPlayer.h"
#include "MpvProperties.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cstdint>

namespace velumo {

namespace detail {

// Hands its GL callbacks to the view; lets input through to the view.
class MpvGlWidget final : public QOpenGLWidget {
public:
    explicit MpvGlWidget(MpvView* view) : QOpenGLWidget(view), m_view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Qt calls these with the child's GL context current, so the render context is made, and
    // frames are drawn, against the child's framebuffer.
    void initializeGL() override { m_view->glInitialized(); }
    void paintGL() override { m_view->glPaint(); }

private:
    MpvView* m_view;
};

} // namespace detail

namespace {

// mpv looks up GL functions through this, resolving them in the context current on the calling
// thread. The view makes an OpenGL render context only with m_gl current, so that is the context
// used; with none current mpv gets null.
void* getProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    return reinterpret_cast<void*>(context->getProcAddress(name));
}

} // namespace

MpvView::MpvView(MpvPlayer& player, QWidget* parent, RenderApi api) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the first view a player accepts keeps m_player. A refused view keeps it null, so
    // createRenderContext() and showsMedia() stay false and it paints black.
    if (player.attachView(this)) {
        m_player = &player;
        // When the player drops its media, the last picture is discarded, so the view turns black
        // instead of keeping the old frame.
        connect(&player, &MpvPlayer::stateChanged, this, [this](MediaState state) {
            if (state == MediaState::Unavailable)
                blank();
        });
    } else {
        qCWarning(lcMpv) << player.name() << "has a view already; this one stays black";
    }

    // Auto is resolved here, so m_api is never Auto afterwards.
    if (api == RenderApi::Auto)
        api = openGlUsable() ? RenderApi::OpenGL : RenderApi::Software;
    m_api = api;
    // With OpenGL the render context waits for the child's initializeGL, because the child's GL
    // context exists only once it is shown. The software context needs no GL and is made at once.
    if (m_api == RenderApi::OpenGL) {
        m_gl = new detail::MpvGlWidget(this);
        m_gl->setGeometry(rect());
    } else {
        createRenderContext();
    }
}

MpvView::~MpvView() {
    // The context-gone connection is cut first, so that destroying the GL child cannot re-enter
    // onGlContextGone on a view that is being torn down. The player is told to forget the view
    // only after the render context is gone.
    QObject::disconnect(m_glContextGone);
    freeRenderContextInGl();
    // Before QWidget's destructor, so the GL child cannot call back.
    delete m_gl;
    m_gl = nullptr;
    if (m_player)
        m_player->detachView(this);
}

void MpvView::freeRenderContextInGl() {
    if (!m_render)
        return;
    // Without a valid GL child, as in software mode, the context is freed with nothing made
    // current.
    const bool gl = m_gl && m_gl->isValid();
    if (gl)
        m_gl->makeCurrent();
    freeRenderContext();
    if (gl)
        m_gl->doneCurrent();
}

bool MpvView::openGlUsable() {
    // Evaluated once per process. The offscreen and minimal platforms are ruled out by name; on
    // any other platform a throwaway QOpenGLContext shows whether contexts can be made at all.
    static const bool usable = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return usable;
}

bool MpvView::ensureRenderContext() {
    if (m_render)
        return true;
    // Software contexts need no GL. OpenGL ones need the child's context current while mpv sets
    // up, and that context is released right after.
    if (m_api == RenderApi::Software)
        return createRenderContext();
    if (!m_gl || !m_gl->isValid())
        return false; // no GL context before the view is first shown
    m_gl->makeCurrent();
    const bool made = createRenderContext();
    m_gl->doneCurrent();
    return made;
}

void MpvView::releasePlayer() {
    // The render context hangs on the player's mpv handle, so it is freed before the player is
    // forgotten. With m_player null, createRenderContext() refuses to make it again.
    freeRenderContextInGl();
    m_player = nullptr;
    blank();
}

bool MpvView::showsMedia() const {
    return m_render && m_player && m_player->state() != MediaState::Unavailable;
}

void MpvView::blank() {
    // A null image makes paintEvent fill black. glPaint also only clears, because showsMedia() is
    // false in both callers' situations.
    m_image = QImage();
    update();
    if (m_gl)
        m_gl->update();
}

bool MpvView::createRenderContext() {
    if (m_render)
        return true;
    // Without a bound player or a handle, nothing is made and m_render stays null.
    mpv_handle* handle = m_player ? m_player->handle() : nullptr;
    if (!handle)
        return false;

    const bool gl = m_api == RenderApi::OpenGL;
    char* apiType = const_cast<char*>(gl ? MPV_RENDER_API_TYPE_OPENGL : MPV_RENDER_API_TYPE_SW);
    // For OpenGL, mpv is given getProcAddress for its function lookups; the second field is the
    // context argument passed to it, left null.
    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    // The list ends at the first empty entry.
    mpv_render_param params[3] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {}, {}};
    // For example, software gives {API_TYPE, end, end} and OpenGL gives {API_TYPE,
    // OPENGL_INIT_PARAMS, end}, so the third entry always terminates the list.
    if (gl)
        params[1] = {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit};
    const int err = mpv_render_context_create(&m_render, handle, params);
    if (err < 0) {
        qCWarning(lcMpv) << m_player->name() << "cannot make an mpv render context (" << apiType
                         << "):" << mpv_error_string(err);
        m_render = nullptr;
        return false;
    }
    // Each new context gets a fresh single chance to log a render failure.
    m_renderFailureLogged = false;
    // From here on, mpv may call onRenderUpdate on its own thread, with this view as its context.
    mpv_render_context_set_update_callback(m_render, &MpvView::onRenderUpdate, this);
    m_player->renderContextChanged(true);
    return true;
}

void MpvView::freeRenderContext() {
    if (!m_render)
        return;
    // Once this returns no update callback runs any more.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    // A null m_render is what ensureRenderContext(), showsMedia() and processRenderUpdate() check
    // before doing anything.
    m_render = nullptr;
}

void MpvView::glInitialized() {
    // Qt runs initializeGL again whenever it gives the child a new context, so the old connection
    // is dropped and the new context is watched. The direct connection makes onGlContextGone run
    // while the dying context can still be made current.
    QObject::disconnect(m_glContextGone);
    m_glContextGone = connect(
        m_gl->context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { onGlContextGone(); },
        Qt::DirectConnection);
    // Without a handle yet, nothing is made here; ensureRenderContext() can make it later.
    if (!m_player || !m_player->handle())
        return;
    if (!createRenderContext()) {
        qCWarning(lcMpv) << m_player->name() << "falls back to software rendering";
        // Queued, so the GL child is not deleted from inside its own initializeGL.
        QMetaObject::invokeMethod(
            this, [this] { switchToSoftware(); }, Qt::QueuedConnection);
    }
}

void MpvView::onGlContextGone() {
    // The GL context is about to be replaced (new top-level window) or
    // destroyed; the render context belongs to it.
    if (!m_render)
        return;
    m_gl->makeCurrent();
    freeRenderContext();
    m_gl->doneCurrent();
}

// The switch is one-way: the GL child is deleted and a software context is made in its place.
// update() then repaints through paintEvent, which stays black until the first software frame.
void MpvView::switchToSoftware() {
    if (m_api == RenderApi::Software)
        return;
    QObject::disconnect(m_glContextGone);
    if (m_render && m_gl) {
        m_gl->makeCurrent();
        freeRenderContext();
        m_gl->doneCurrent();
    }
    delete m_gl;
    m_gl = nullptr;
    m_api = RenderApi::Software;
    createRenderContext();
    update();
}

void MpvView::onRenderUpdate(void* context) {
    // Runs on an mpv thread: only post.
    auto* view = static_cast<MpvView*>(context);
    // exchange() collapses the many callbacks that arrive before the GUI thread gets round to them
    // into one posted call. processRenderUpdate clears the flag first, so a callback that arrives
    // while it runs posts again instead of being lost.
    if (!view->m_updatePosted.exchange(true))
        QMetaObject::invokeMethod(
            view, [view] { view->processRenderUpdate(); }, Qt::QueuedConnection);
}

void MpvView::processRenderUpdate() {
    m_updatePosted = false;
    if (!m_render)
        return;
    if (m_api == RenderApi::Software) {
        // Frames still queued when the media was dropped are not shown.
        if (!showsMedia())
            mpv_render_context_update(m_render);
        else if (renderSoftware())
            update();
        return;
    }
    if (!m_gl || !showsMedia())
        return;
    const QWindow* window = this->window()->windowHandle();
    // On screen, the frame is drawn by paintGL on the next repaint.
    if (m_gl->isVisible() && window && window->isExposed()) {
        m_gl->update();
        return;
    }
    // Off screen paintGL does not run, but mpv waits for its frames to be
    // taken: render into the widget's framebuffer directly.
    m_gl->makeCurrent();
    renderGl();
    m_gl->doneCurrent();
}

void MpvView::glPaint() {
    QOpenGLFunctions* gl = m_gl->context()->functions();
    // The clear to opaque black is what shows when there is no media.
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (showsMedia())
        renderGl();
}

void MpvView::renderGl() {
    // This needs m_gl's context current, which holds in paintGL and in processRenderUpdate. The
    // FBO is sized in device pixels: a 640x360 child at ratio 1.5 gives 960x540, and qMax keeps a
    // zero-sized child at 1x1.
    const std::uint64_t flags = mpv_render_context_update(m_render);
    const qreal ratio = m_gl->devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(m_gl->defaultFramebufferObject()),
                       qMax(1, qRound(m_gl->width() * ratio)),
                       qMax(1, qRound(m_gl->height() * ratio)), 0};
    // mpv is asked to flip vertically, because OpenGL framebuffers count rows from the bottom.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int err = mpv_render_context_render(m_render, params);
    // Logged once, until a new render context resets the flag.
    if (err < 0 && !m_renderFailureLogged) {
        m_renderFailureLogged = true;
        qCWarning(lcMpv) << "OpenGL rendering failed:" << mpv_error_string(err);
    }
    // Not emitted from within paintGL: a slot might grab the framebuffer.
    if (err >= 0 && (flags & MPV_RENDER_UPDATE_FRAME))
        QMetaObject::invokeMethod(this, &MpvView::frameDrawn, Qt::QueuedConnection);
}

bool MpvView::renderSoftware() {
    // Whoever renders first takes mpv's new frame: a resize or a grab may
    // come before the update callback's turn.
    const bool newFrame = mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME;
    const QSize size = pixelSize();
    // The image is reallocated, and filled black, only when the device-pixel size changes.
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_RGBX8888);
        m_image.fill(Qt::black);
    }
    m_image.setDevicePixelRatio(devicePixelRatioF());
    int target[2] = {size.width(), size.height()};
    // mpv writes rows bytesPerLine apart straight into the image's buffer.
    std::size_t stride = static_cast<std::size_t>(m_image.bytesPerLine());
    char* format = const_cast<char*>(mpvnames::kSoftwareRenderFormat);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, target},    {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int err = mpv_render_context_render(m_render, params);
    if (err < 0) {
        if (!m_renderFailureLogged)
            qCWarning(lcMpv) << "software rendering failed:" << mpv_error_string(err);
        m_renderFailureLogged = true;
        return false;
    }
    // Only a frame mpv newly made ready emits frameDrawn; redraws of the same frame do not.
    if (newFrame)
        QMetaObject::invokeMethod(this, &MpvView::frameDrawn, Qt::QueuedConnection);
    return true;
}

QSize MpvView::pixelSize() const {
    // For example, 101x51 at ratio 1.25 gives 126x64 (qRound of 126.25 and 63.75), and a zero size
    // becomes 1x1.
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio)).expandedTo(QSize(1, 1));
}

QImage MpvView::blackPicture() const {
    QImage image(pixelSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDevicePixelRatio(devicePixelRatioF());
    return image;
}

QImage MpvView::grabPicture() {
    if (m_api == RenderApi::OpenGL) {
        // A GL widget that was never shown would make an unshared context
        // when grabbed; it shows nothing anyway.
        if (m_gl && m_gl->isValid()) {
            // grabFramebuffer renders through paintGL and reads the result back; a null result
            // falls back to black.
            QImage image = m_gl->grabFramebuffer();
            if (!image.isNull())
                return image;
        }
        return blackPicture();
    }
    if (!showsMedia())
        return blackPicture();
    // After a resize that did not render, the image is re-rendered first so the grab matches
    // pixelSize().
    if (m_image.size() != pixelSize())
        renderSoftware();
    // mpv leaves the padding byte undefined; the copy is opaque.
    return m_image.isNull() ? blackPicture() : m_image.convertToFormat(QImage::Format_RGB32);
}

void MpvView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Every pixel is painted, as WA_OpaquePaintEvent requires: drawImage scales the device-pixel
    // image into the logical rect, and any other case gets black.
    if (m_api == RenderApi::Software && !m_image.isNull())
        painter.drawImage(rect(), m_image);
    else
        painter.fillRect(rect(), Qt::black);
}

void MpvView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_gl)
        m_gl->setGeometry(rect());
    // Software frames are re-rendered at the new size at once, so the image is not shown scaled
    // from the old size until mpv's next update.
    if (m_api == RenderApi::Software && showsMedia() && renderSoftware())
        update();
}

} // namespace velumo
