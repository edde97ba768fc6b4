#include "forms/widgets/GlowEffect.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {

// Switches a widget's effect on when the pointer enters it and off when it
// leaves; nothing else.
class HoverSwitch : public QObject {
public:
    HoverSwitch(QGraphicsEffect* effect, QObject* parent) : QObject(parent), m_effect(effect) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            m_effect->setEnabled(true);
        else if (event->type() == QEvent::Leave)
            m_effect->setEnabled(false);
        return QObject::eventFilter(watched, event);
    }

private:
    QGraphicsEffect* m_effect;
};

} // namespace

GlowEffect::GlowEffect(const QColor& colour, qreal softness, qreal opacity, QObject* parent)
    : QGraphicsEffect(parent), m_colour(colour), m_softness(std::clamp(softness, 0.0, 1.0)),
      m_opacity(std::clamp(opacity, 0.0, 1.0)) {}

void GlowEffect::draw(QPainter* painter) {
    drawSource(painter);
    const QRectF r = sourceBoundingRect(Qt::LogicalCoordinates);
    // The glow reaches in by `softness` of half the smaller side, fading
    // from `opacity` at the edge to nothing.
    const int depth = std::max(
        1, static_cast<int>(std::lround(m_softness * std::min(r.width(), r.height()) / 2)));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < depth; ++i) {
        const qreal fade = 1.0 - static_cast<qreal>(i) / depth;
        QColor c = m_colour;
        c.setAlphaF(static_cast<float>(m_opacity * fade * fade));
        painter->setPen(QPen(c, 1));
        painter->drawRect(r.adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5));
    }
    painter->restore();
}

GlowEffect* addHoverGlow(QWidget* control) {
    auto* glow = new GlowEffect(QColor(0xFF, 0xD7, 0x00), 0.4, 0.9);
    glow->setEnabled(false);
    control->setGraphicsEffect(glow);
    control->installEventFilter(new HoverSwitch(glow, glow));
    return glow;
}

} // namespace velumo
