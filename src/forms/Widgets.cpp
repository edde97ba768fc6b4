#include "Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace velumo {

namespace {

// Entries are 500 wide and 18 high; longer paths scroll sideways.
class FixedSizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {500, 18};
    }
};

} // namespace

PressButton::PressButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::clicked, this,
            [this] { emit mousePressed(Qt::LeftButton, Qt::NoModifier); });
}

void PressButton::mousePressEvent(QMouseEvent* event) {
    // The command may open a modal dialog, which would swallow the release
    // and leave a pressed button behind: no press state is kept.
    event->accept();
    emit mousePressed(event->button(), event->modifiers());
}

void PressButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void bindPresses(PressButton* button, PressActions actions) {
    QObject::connect(button, &PressButton::mousePressed, button,
                     [actions = std::move(actions)](Qt::MouseButton pressed) {
                         for (const auto& [mouseButton, action] : actions) {
                             if (mouseButton == pressed) {
                                 action();
                                 return;
                             }
                         }
                     });
}

PlaylistView::PlaylistView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new FixedSizeDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void PlaylistView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    emit mousePressed(event->button(), index.isValid() ? index.row() : -1, event->modifiers());
}

void PlaylistView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

VolumeDial::VolumeDial(QWidget* parent) : QWidget(parent) {
    setFixedSize(50, 50);
}

void VolumeDial::setRotation(float degrees) {
    if (!std::isfinite(degrees) || degrees == m_rotation)
        return;
    m_rotation = degrees;
    update();
}

void VolumeDial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawEllipse(r);
    // The pointer: a narrow wedge at the dial's angle, 0 at the lower left
    // end (225 degrees in Qt's counter-clockwise measure), turning clockwise.
    const double start = 225.0 - static_cast<double>(m_rotation);
    p.setBrush(QColor(0xDD, 0xDD, 0xDD));
    p.drawPie(r, static_cast<int>((start - 6.0) * 16.0), 12 * 16);
}

CircleMark::CircleMark(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) {
    setFixedSize(3, 3);
}

void CircleMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_colour);
    p.setBrush(m_colour);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace velumo
