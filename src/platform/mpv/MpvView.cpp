#include "platform/mpv/MpvView.h"

#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvPlayer.h"
#include "platform/mpv/XShmSurface.h"

#include <QExposeEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace velumo {

namespace detail {

// The view's widget: paints the software picture (or black) and reports
// paints and resizes.
class MpvViewWidget final : public QWidget {
public:
    explicit MpvViewWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    std::function<void(QWidget&)> onPaint;
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent*) override {
        if (onPaint)
            onPaint(*this);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

// Native child window that mpv draws into: with the renderer's OpenGL
// context, or through a shared image the X server copies from. Input passes
// through to the widgets beneath.
class MpvVideoWindow final : public QWindow {
public:
    explicit MpvVideoWindow(MpvRenderApi api) {
        if (api == MpvRenderApi::OpenGL) {
            setSurfaceType(QWindow::OpenGLSurface);
            QSurfaceFormat format = QSurfaceFormat::defaultFormat();
            format.setSwapInterval(0);
            setFormat(format);
        } else {
            setSurfaceType(QWindow::RasterSurface);
        }
        setFlag(Qt::WindowTransparentForInput);
    }
    std::function<void()> onExpose;

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed() && onExpose)
            onExpose();
    }
    void resizeEvent(QResizeEvent*) override {
        if (isExposed() && onExpose)
            onExpose();
    }
};

} // namespace detail

MpvView::MpvView(MpvPlayer& player, QWidget* parent) : m_widget(new detail::MpvViewWidget(parent)) {
    setParent(m_widget);
    m_widget->onPaint = [this](QWidget& widget) { paint(widget); };
    m_widget->onResize = [this] {
        if (m_container)
            m_container->setGeometry(m_widget->rect());
        if (m_api == MpvRenderApi::Software)
            requestRedraw();
    };
    m_player = &player;
    if (player.frameSink()) {
        qCWarning(lcMpv) << player.name() << "has a view already; this one stays black";
        return;
    }
    m_bound = true;
    player.setFrameSink(this);
    connect(&player, &IMediaPlayer::stateChanged, this, [this](MediaState state) {
        if (state == MediaState::Unavailable) {
            drawBlack();
            // The native window is cleared when the frame comes.
            requestRedraw();
        }
    });
    connect(&player, &IMediaPlayer::loaded, this, [this] {
        m_awaitedSeek = 0;
        m_drawnSeek = 0;
        m_seekDrawPending = false;
    });
    connect(&player, &IMediaPlayer::seekFinished, this, [this](SeekSerial serial) {
        m_awaitedSeek = serial;
        m_seekDrawPending = true;
        requestRedraw();
    });
    connect(&player, &QObject::destroyed, this, [this] { detachPlayer(); });

    m_api = player.renderApi();
    // The software renderer draws into a native window too where the X
    // server can copy from shared memory; else it paints an image.
    if (m_api == MpvRenderApi::OpenGL || XShmSurface::available()) {
        m_window = new detail::MpvVideoWindow(m_api);
        m_window->onExpose = [this] { requestRedraw(); };
        // The container owns the window.
        m_container = QWidget::createWindowContainer(m_window, m_widget);
        m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_container->setFocusPolicy(Qt::NoFocus);
        m_container->setGeometry(m_widget->rect());
        if (!m_redraw)
            m_container->hide();
    }
}

MpvView::~MpvView() {
    // Before the container takes the window with it.
    m_shm.reset();
    if (m_bound && m_player)
        m_player->setFrameSink(nullptr);
}

void MpvView::detachPlayer() {
    // The player's renderer is gone with it.
    m_redraw = nullptr;
    m_bound = false;
    m_player = nullptr;
    drawBlack();
}

QWidget* MpvView::widget() {
    return m_widget;
}

bool MpvView::isShown() const {
    return m_widget->isVisible();
}

IMediaPlayer* MpvView::player() const {
    return m_player.data();
}

bool MpvView::showsMedia() const {
    return m_redraw && m_player && m_player->state() != MediaState::Unavailable;
}

void MpvView::setRedraw(std::function<void()> redraw) {
    m_redraw = std::move(redraw);
}

QSize MpvView::pixelSize() const {
    const qreal ratio = m_widget->devicePixelRatioF();
    return QSize(qRound(m_widget->width() * ratio), qRound(m_widget->height() * ratio))
        .expandedTo(QSize(1, 1));
}

void MpvView::requestRedraw() {
    if (m_redraw)
        m_redraw();
    else
        drawBlack();
}

void MpvView::useSoftware() {
    // The renderer fell back to software: paint an image.
    dropNativeWindow();
    m_api = MpvRenderApi::Software;
}

void MpvView::dropNativeWindow() {
    m_shm.reset();
    delete m_container;
    m_container = nullptr;
    m_window = nullptr;
}

bool MpvView::hasSharedImage() {
    const WId id = m_window->winId();
    if (!m_shm || m_shmWindow != id) {
        m_shm = XShmSurface::create(id);
        m_shmWindow = id;
    }
    return m_shm != nullptr;
}

bool MpvView::drawShared(MpvFrame& frame, QSize size) {
    QImage* target = m_shm->image(size);
    if (!target || !frame.drawInto(*target))
        return false;
    m_shm->put();
    return true;
}

bool MpvView::drawFrame(MpvFrame& frame) {
    if (frame.api() != m_api && frame.api() == MpvRenderApi::Software)
        useSoftware();
    if (!showsMedia()) {
        drawBlack();
        if (m_api == MpvRenderApi::OpenGL && m_window && m_window->isExposed())
            frame.clearWindow(*m_window);
        return false;
    }
    if (m_window) {
        // Hidden while there was nothing to clear it with; its expose
        // brings the next draw.
        if (m_container->isHidden())
            m_container->show();
        if (!m_widget->isVisible() || !m_window->isExposed())
            return false;
        const QSize size = m_window->size() * m_window->devicePixelRatio();
        if (m_api == MpvRenderApi::OpenGL) {
            if (!frame.drawToWindow(*m_window, size))
                return false;
        } else {
            if (!hasSharedImage()) {
                qCWarning(lcMpv) << "no shared image for the view: it paints its pictures";
                dropNativeWindow();
                return drawFrame(frame);
            }
            if (!drawShared(frame, size))
                return false;
        }
        frameShown(frame);
        return true;
    }
    if (!m_widget->isVisible())
        return false;
    const QSize size = pixelSize();
    if (m_image.size() != size) {
        m_image = MpvFrame::softwareTarget(size);
    }
    m_image.setDevicePixelRatio(m_widget->devicePixelRatioF());
    if (!frame.drawInto(m_image))
        return false;
    m_widget->update();
    // Shown once painted; see paint().
    if (frame.serial() != m_framesShown) {
        m_framesShown = frame.serial();
        emit frameDrawn();
    }
    return true;
}

void MpvView::frameShown(const MpvFrame& frame) {
    // A frame may have been taken by another render call (a grab) first;
    // it is new here when drawn.
    if (frame.serial() != m_framesShown) {
        m_framesShown = frame.serial();
        emit frameDrawn();
    }
    if (m_seekDrawPending) {
        m_seekDrawPending = false;
        m_drawnSeek = m_awaitedSeek;
        emit seekFrameDrawn(m_drawnSeek);
    }
}

void MpvView::drawBlack() {
    m_image = QImage();
    m_widget->update();
    // The OpenGL window is cleared with the renderer's context when it
    // next offers a frame; without a renderer the widget's black shows.
    if (m_shm && m_window->isExposed())
        m_shm->clear();
    else if (m_container && !m_redraw)
        m_container->hide();
}

void MpvView::paint(QWidget& widget) {
    QPainter painter(&widget);
    if (m_api == MpvRenderApi::Software && !m_image.isNull() && showsMedia()) {
        // The image is opaque whatever its padding bytes hold: copied as is.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(widget.rect(), m_image);
        if (m_seekDrawPending) {
            m_seekDrawPending = false;
            m_drawnSeek = m_awaitedSeek;
            // Not from within the paint: a slot may grab the view.
            QMetaObject::invokeMethod(
                this, [this, serial = m_drawnSeek] { emit seekFrameDrawn(serial); },
                Qt::QueuedConnection);
        }
        return;
    }
    painter.fillRect(widget.rect(), Qt::black);
}

QImage MpvView::grab() {
    QImage image;
    if (showsMedia())
        image = m_player->renderFrame(pixelSize());
    if (image.isNull()) {
        image = QImage(pixelSize(), QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    image.setDevicePixelRatio(m_widget->devicePixelRatioF());
    return image;
}

} // namespace velumo
