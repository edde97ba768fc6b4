#pragma once

#include <QObject>
#include <functional>

class QAbstractSlider;
class QWidget;
class QWindow;

namespace velumo {

class SeekControl;

// Brings the main window's keys, the wheel over the video and the seek
// panel, the slider's keys and the press on the position bar to the seek
// control. Installed as an event filter; never consumes a key of the
// window, and keeps the toolkit's own slider handling away from the keys
// and the wheel the slider handles itself.
class SeekInput : public QObject {
    Q_OBJECT
public:
    struct Targets {
        QWidget* window;         // the main window: its keys, seen before any control's
        QWidget* mediaPanel;     // wheel
        QWidget* seekPanel;      // wheel, also turned over the slider and the bar
        QAbstractSlider* slider; // its own keys and the wheel
        QWidget* bar;            // press of any mouse button, double clicks included
    };
    // Space in the main window toggles play; Esc minimises the window.
    SeekInput(const Targets& targets, SeekControl& seek, std::function<void()> togglePlay,
              QObject* parent = nullptr);
    // What Esc does before minimising: true when it has dealt with the key
    // (full screen left), and the window then stays as it is.
    void setEscape(std::function<bool()> escape) { m_escape = std::move(escape); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    void windowKey(QEvent* event);

    Targets m_t;
    SeekControl& m_seek;
    std::function<void()> m_togglePlay;
    std::function<bool()> m_escape;
    QWindow* m_windowHandle = nullptr;
};

} // namespace velumo
