/*
 * Lays out the full-screen control row: a play button, the time and speed labels, a seek slider
 * and the length label. The setters update the display with the slider's signals blocked, so
 * positionChosen carries only what the user does. A left press on the button becomes playPressed;
 * presses of other mouse buttons are dropped.
 */
#include "forms/widgets/FullScreenStrip.h"

#include "forms/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace velumo {

FullScreenStrip::FullScreenStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlFullScreenStrip"));
    // A window of its own, without frame or focus, so that it lies over a
    // video drawn in a native window too and leaves the keys to the main
    // window.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x34, 0x34, 0x34));
    setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 8, 2);
    layout->setSpacing(6);
    m_play = new PressButton(QStringLiteral("Ply/Stp"), this);
    m_play->setObjectName(QStringLiteral("btnFullScreenPlay"));
    m_play->setFixedSize(55, 25);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("lblFullScreenNow"));
    m_speed = new QLabel(this);
    m_speed->setObjectName(QStringLiteral("lblFullScreenSpeed"));
    m_speed->hide();
    m_slider = new SeekSlider(this);
    m_slider->setObjectName(QStringLiteral("sldFullScreenSeek"));
    // With tracking off, a drag reports a single position when it is released, not at every step.
    m_slider->setTracking(false);
    // The range stays empty until setRange; while maximum equals minimum, SeekSlider leaves
    // presses on the thumb to the base slider.
    m_slider->setRange(0, 0);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_length = new QLabel(this);
    m_length->setObjectName(QStringLiteral("lblFullScreenLength"));
    layout->addWidget(m_play);
    layout->addWidget(m_time);
    layout->addWidget(m_speed);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_length);
    connect(m_play, &PressButton::mousePressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            emit playPressed();
    });
    // Only the user's moves report: the setters below block the signals.
    connect(m_slider, &QSlider::valueChanged, this, &FullScreenStrip::positionChosen);
}

QSize FullScreenStrip::sizeHint() const {
    // The height is always 29, whatever height the layout would ask for.
    return {QWidget::sizeHint().width(), 29};
}

void FullScreenStrip::setRange(int maximum) {
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(0, maximum);
}

void FullScreenStrip::setPosition(int position) {
    // While the thumb is held, incoming positions are dropped, so playback does not pull the thumb
    // out from under the pointer.
    if (m_slider->isSliderDown())
        return;
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(position);
}

void FullScreenStrip::setCurrentTime(const QString& text) {
    m_time->setText(text);
}

void FullScreenStrip::setLength(const QString& text) {
    m_length->setText(text);
}

void FullScreenStrip::setSpeedText(const QString& text) {
    m_speed->setText(text);
    // Hiding the label lets the layout close its gap.
    m_speed->setVisible(!text.isEmpty());
}

} // namespace velumo
