#pragma once

#include "platform/api/IMediaView.h"
#include "platform/mpv/MpvRenderer.h"

#include <QImage>
#include <QPointer>

class QWidget;

namespace velumo {

class MpvPlayer;

namespace detail {
class MpvViewWidget;
class MpvVideoWindow;
} // namespace detail

// Shows the picture of one MpvPlayer on screen, black where there is none.
// GUI thread only; it also draws there.
//
// The view is the frame sink of the player's renderer. With OpenGL it draws
// straight into a native child window (a QWindow in a window container)
// with the renderer's own OpenGL context, so Qt composes nothing; with the
// software renderer it paints an image. While hidden it draws nothing and
// the renderer takes the frames off screen.
//
// This object is a child of its widget: deleting the widget deletes it.
// Player and view may be destroyed in either order.
class MpvView final : public IMediaView, private MpvFrameSink {
    Q_OBJECT

public:
    // Binds to `player`, which must not have a view (frame sink) yet; a
    // second view of the same player stays black (and a warning is logged).
    // The widget is a child of `parent`.
    explicit MpvView(MpvPlayer& player, QWidget* parent = nullptr);
    ~MpvView() override;

    QWidget* widget() override;
    bool isShown() const override;
    QSize pixelSize() const override;
    QImage grab() override;
    IMediaPlayer* player() const override;
    SeekSerial lastDrawnSeek() const override { return m_drawnSeek; }

    // The API this view draws with.
    MpvRenderer::Api renderApi() const { return m_api; }

private:
    bool drawFrame(MpvRenderer& renderer) override;

    // A player holds media and has a renderer.
    bool showsMedia() const;
    MpvRenderer* renderer() const;
    // Draws the current frame again (posted; several requests draw once).
    void requestRedraw();
    void redraw();
    void drawBlack();
    void frameShown(MpvRenderer& renderer);
    void useSoftware();
    void detachPlayer();

    void paint(QWidget& widget);

    QPointer<MpvPlayer> m_player;
    bool m_bound = false;
    MpvRenderer::Api m_api = MpvRenderer::Api::Software;
    detail::MpvViewWidget* m_widget = nullptr;
    detail::MpvVideoWindow* m_window = nullptr;
    QWidget* m_container = nullptr;
    QImage m_image;
    bool m_redrawPosted = false;
    // The renderer's framesTaken() when this view last drew.
    std::uint64_t m_framesShown = 0;
    SeekSerial m_awaitedSeek = 0;
    SeekSerial m_drawnSeek = 0;
    bool m_seekDrawPending = false;
};

} // namespace velumo
