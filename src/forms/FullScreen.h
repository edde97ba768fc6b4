#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QSplitter;
class QWidget;
class QWindow;

namespace velumo {

// The main window's full screen: the video alone fills the screen that holds
// the window. Keeps the window's place, size, state and splitter positions
// from before, and gives them back on leaving. While active, the pointer
// hides after it has rested for the hide delay, and the bottom strip shows
// while the pointer is at the video's bottom edge, hiding again the hide
// delay after the pointer has left it. Both timers are single-shot and run
// only after a move: nothing runs while nothing changes. GUI thread only;
// the targets outlive this object.
class FullScreen : public QObject {
    Q_OBJECT
public:
    static constexpr int kHideDelayMs = 2000;

    struct Targets {
        // The top-level window made full screen.
        QWidget* window;
        // The splitter whose sizes are given back on leaving.
        QSplitter* splitter;
        // What full screen hides (everything beside and below the video).
        QList<QWidget*> hidden;
        // The video's area: the strip lies along its bottom edge.
        QWidget* video;
        // The bottom strip, hidden outside full screen: a child of the
        // video's area, or a window of its own laid over it.
        QWidget* strip;
    };

    explicit FullScreen(const Targets& targets, QObject* parent = nullptr,
                        int hideDelayMs = kHideDelayMs);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    void toggle() { setActive(!m_active); }

    // The window's client bounds on the screen as they were before full
    // screen (its current ones when not active), and the window manager's
    // frame around them then (null when it had none or was not known).
    QRect normalGeometry() const;
    QMargins normalFrame() const;
    // normalGeometry() with normalFrame() around it.
    QRect normalOuterBounds() const { return normalGeometry().marginsAdded(normalFrame()); }

    bool pointerHidden() const { return m_pointerHidden; }
    bool stripShown() const;

    // The pointer moved to `windowPos` (the window's coordinates); the
    // window's native events come here through the event filter.
    void pointerMoved(QPoint windowPos);

signals:
    void activeChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter();
    void leave();
    void placeStrip();
    void restoreSizes();
    void showPointer();
    void hidePointer();
    void watchWindowHandle();

    Targets m_t;
    bool m_active = false;
    bool m_pointerHidden = false;
    QTimer m_pointerTimer;
    QTimer m_stripTimer;
    QPointer<QWindow> m_handle;

    // Kept at entry.
    QRect m_normal;
    QMargins m_frame;
    Qt::WindowStates m_states;
    QList<int> m_sizes;
    QSize m_splitterSize;
    // The splitter's sizes are still to be given back after leaving.
    bool m_restoreSizes = false;
    QList<bool> m_wasVisible;
};

} // namespace velumo
