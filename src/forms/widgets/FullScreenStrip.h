#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace velumo {

class PressButton;

// The slim strip along the bottom of the full-screen video: a play/stop
// button, the current time, the position slider and the length. A
// frameless window that takes no focus, laid over the video by its owner. It shows
// what it is given and reports what the user does; it seeks and plays
// nothing itself. Positions are in milliseconds.
class FullScreenStrip : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenStrip(QWidget* parent = nullptr);

    // Shown without reporting; left alone while the user holds the thumb.
    void setRange(int maximum);
    void setPosition(int position);
    void setCurrentTime(const QString& text);
    void setLength(const QString& text);
    // The speed beside the time ("×1.5"); empty hides it.
    void setSpeedText(const QString& text);

    QSlider* slider() const { return m_slider; }
    PressButton* playButton() const { return m_play; }
    QSize sizeHint() const override;

signals:
    // The user moved the slider to `position` (a click on the groove, a
    // drag's release, its keys).
    void positionChosen(int position);
    void playPressed();

private:
    PressButton* m_play = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_speed = nullptr;
    QLabel* m_length = nullptr;
};

} // namespace velumo
