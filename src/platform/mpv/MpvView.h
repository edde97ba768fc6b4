#pragma once

#include "platform/api/IMediaView.h"
#include "platform/mpv/MpvFrame.h"

#include <QImage>
#include <QPointer>
#include <qwindowdefs.h>

#include <functional>
#include <memory>

class QWidget;

namespace velumo {

class MpvPlayer;
class XShmSurface;

namespace detail {
class MpvViewWidget;
class MpvVideoWindow;
} // namespace detail

// Shows the picture of one MpvPlayer on screen, black where there is none.
// GUI thread only; it also draws there.
//
// The view is the frame sink of the player's renderer: it draws the frames
// the renderer hands it and never calls the renderer itself (it asks for a
// frame again through the redraw function it was handed). With OpenGL it
// draws straight into a native child window (a QWindow in a window
// container) with the renderer's own OpenGL context, so Qt composes
// nothing. The software renderer draws into an image in memory shared with
// the X server, which the server copies onto such a native window: one
// copy of the scaled frame, no repaint. Where the server has no shared
// memory (or the platform is not X11) the view paints an image instead.
// While hidden it draws nothing and the renderer takes the frames off
// screen.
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
    MpvRenderApi renderApi() const { return m_api; }

private:
    bool drawFrame(MpvFrame& frame) override;
    void setRedraw(std::function<void()> redraw) override;

    // A renderer feeds the view and its player holds media.
    bool showsMedia() const;
    // Draws the current frame again (posted; several requests draw once);
    // black when no renderer feeds the view.
    void requestRedraw();
    void drawBlack();
    void frameShown(const MpvFrame& frame);
    void useSoftware();
    // Paints images from now on.
    void dropNativeWindow();
    // Software: the native window's shared image is made (again, for a new
    // window) unless it cannot be.
    bool hasSharedImage();
    // Software: draws into the native window through the shared image.
    bool drawShared(MpvFrame& frame, QSize size);
    void detachPlayer();

    void paint(QWidget& widget);

    QPointer<MpvPlayer> m_player;
    bool m_bound = false;
    MpvRenderApi m_api = MpvRenderApi::Software;
    // Has the renderer offer its frame again; empty while none feeds the
    // view.
    std::function<void()> m_redraw;
    detail::MpvViewWidget* m_widget = nullptr;
    detail::MpvVideoWindow* m_window = nullptr;
    QWidget* m_container = nullptr;
    // The shared image of the software renderer's native window, and the
    // window it was made for.
    std::unique_ptr<XShmSurface> m_shm;
    WId m_shmWindow = 0;
    QImage m_image;
    // The serial of the frame this view last drew.
    std::uint64_t m_framesShown = 0;
    SeekSerial m_awaitedSeek = 0;
    SeekSerial m_drawnSeek = 0;
    bool m_seekDrawPending = false;
};

} // namespace velumo
