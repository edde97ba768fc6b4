#pragma once

#include <QImage>
#include <QMetaObject>
#include <QWidget>

#include <atomic>

struct mpv_render_context;

namespace velumo {

class MpvPlayer;

namespace detail {
class MpvGlWidget;
}

// Shows the picture of one MpvPlayer, black where there is none. Lives on
// the GUI thread, which also renders.
//
// With OpenGL the picture is drawn by an internal QOpenGLWidget child. Its
// GL context only exists once the view has been shown; the mpv render
// context is made then (and the player switches the picture of a file that
// was opened before on again). When the view moves to another top-level
// window, Qt replaces the GL context: the render context is freed while the
// old context is still current and made anew with the new one. Without
// OpenGL (Qt's offscreen platform, or a GL context that cannot be made),
// mpv's software renderer draws into an image painted by this widget; that
// render context exists from construction on.
//
// Player and view may be destroyed in either order; the render context is
// always freed before the player's mpv core.
class MpvView final : public QWidget {
    Q_OBJECT

public:
    enum class RenderApi {
        Auto,   // OpenGL where the platform provides it, else Software
        OpenGL, // also where unavailable: the view then stays black
        Software,
    };

    // Binds to `player`, which must not have a view yet; a second view of the
    // same player stays black (and a warning is logged).
    explicit MpvView(MpvPlayer& player, QWidget* parent = nullptr, RenderApi api = RenderApi::Auto);
    ~MpvView() override;

    // The API in use: OpenGL or Software, never Auto.
    RenderApi renderApi() const { return m_api; }
    bool hasRenderContext() const { return m_render != nullptr; }
    // The bound player; null once it has been destroyed.
    MpvPlayer* player() const { return m_player; }

    // What the view currently shows, at its size in device pixels; black
    // where there is no picture. Never null.
    QImage grabPicture();

    // Whether RenderApi::Auto picks OpenGL in this process.
    static bool openGlUsable();

signals:
    // A new video frame has been rendered.
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class MpvPlayer;
    friend class detail::MpvGlWidget;

    // Called by MpvPlayer::load(): true if a render context exists (made
    // now if possible).
    bool ensureRenderContext();
    // Called by the player's destructor: frees the render context and
    // forgets the player.
    void releasePlayer();

    // Called by the GL child.
    void glInitialized();
    void glPaint();

    // A render context exists and the player holds media.
    bool showsMedia() const;
    // Shows black until the next frame.
    void blank();
    bool createRenderContext();
    void freeRenderContext();
    // freeRenderContext() with the view's GL context current, if it has one.
    void freeRenderContextInGl();
    void onGlContextGone();
    void switchToSoftware();
    static void onRenderUpdate(void* context);
    void processRenderUpdate();
    // Renders the current picture into the image; emits frameDrawn() (queued)
    // when it was a frame mpv had newly made ready. False when mpv failed.
    bool renderSoftware();
    void renderGl();
    QSize pixelSize() const;
    QImage blackPicture() const;

    MpvPlayer* m_player = nullptr;
    RenderApi m_api = RenderApi::Software;
    mpv_render_context* m_render = nullptr;
    detail::MpvGlWidget* m_gl = nullptr;
    QMetaObject::Connection m_glContextGone;
    QImage m_image;
    std::atomic<bool> m_updatePosted{false};
    bool m_renderFailureLogged = false;
};

} // namespace velumo
