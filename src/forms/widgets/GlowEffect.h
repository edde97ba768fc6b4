#pragma once

#include <QColor>
#include <QGraphicsEffect>

class QWidget;

namespace velumo {

// A coloured glow painted inside the edges of a widget, over its own
// drawing. `softness` (0..1) sets how far the glow reaches in from the edges
// relative to the widget's smaller side; `opacity` (0..1) is its strength at
// the edge. The effect is drawn only while enabled.
class GlowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    GlowEffect(const QColor& colour, qreal softness, qreal opacity, QObject* parent = nullptr);

    QColor colour() const { return m_colour; }
    qreal softness() const { return m_softness; }
    qreal opacity() const { return m_opacity; }

protected:
    void draw(QPainter* painter) override;

private:
    QColor m_colour;
    qreal m_softness;
    qreal m_opacity;
};

// Gives `control` a gold glow (softness 0.4, opacity 0.9) that is on only
// while the pointer is over it. The control owns the effect.
GlowEffect* addHoverGlow(QWidget* control);

} // namespace velumo
