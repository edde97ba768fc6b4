#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QKeyEvent;
class QWidget;
class QWindow;

namespace velumo {

// The main window's film keys and the mouse on the video: F and a double
// click on the video toggle full screen; a right click on the video, the
// Menu key and Shift+F10 ask for the video's menu; `]` and `[` ask for a
// faster and a slower speed, Backspace for the normal one; `.` and `,` for
// the next and the previous frame. The speed and frame keys are left to a
// text box that has the focus (the step box). An event filter; it consumes
// only the menu keys (so that no control opens a menu of its own as well).
class VideoInput : public QObject {
    Q_OBJECT
public:
    // `window`: the main window, whose keys are seen on its native window
    // before any control's; `video`: the video's widget.
    VideoInput(QWidget* window, QWidget* video, QObject* parent = nullptr);

signals:
    void fullScreenToggled();
    // At `globalPos`, screen coordinates.
    void menuRequested(QPoint globalPos);
    void fasterRequested();
    void slowerRequested();
    void normalSpeedRequested();
    void nextFrameRequested();
    void previousFrameRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    bool windowKey(QEvent* event);
    void filmKey(const QKeyEvent* key);

    QWidget* m_window;
    QWidget* m_video;
    QPointer<QWindow> m_handle;
};

} // namespace velumo
