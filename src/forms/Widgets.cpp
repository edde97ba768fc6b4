#include "forms/Widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QWheelEvent>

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

void PlaylistView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        emit pasteRequested();
        return;
    }
    QListView::keyPressEvent(event);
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
    // Moves without a held button count as well (an armed drag follows
    // them).
    setMouseTracking(true);
}

void VolumeDial::setRotation(float degrees) {
    if (!std::isfinite(degrees) || degrees == m_rotation)
        return;
    m_rotation = degrees;
    update();
}

QPointF VolumeDial::offsetOf(QPointF position) const {
    return position - QPointF(width() / 2.0, height() / 2.0);
}

bool VolumeDial::isOver(QPointF position) const {
    return QRectF(rect()).contains(position);
}

void VolumeDial::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed(event->button(), offsetOf(event->position()));
}

void VolumeDial::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void VolumeDial::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Qt keeps sending moves to the pressed widget while a button is held:
    // those away from the dial do not count.
    if (isOver(event->position()))
        emit moved(offsetOf(event->position()));
}

void VolumeDial::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (isOver(event->position()))
        emit released(event->button());
}

void VolumeDial::wheelEvent(QWheelEvent* event) {
    event->accept();
    // The X11 platform turns a vertical wheel into a horizontal one while
    // Alt is held.
    const QPoint angle = event->angleDelta();
    emit wheelTurned(angle.y() != 0 ? angle.y() : angle.x(), event->modifiers());
}

void VolumeDial::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void VolumeDial::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void VolumeDial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (m_hovered) {
        QRadialGradient g(r.center(), r.width() / 2.0);
        g.setColorAt(0.0, QColor::fromRgba(kHoverCentre));
        g.setColorAt(1.0, QColor::fromRgba(kFill));
        p.setBrush(g);
    } else {
        p.setBrush(QColor::fromRgba(kFill));
    }
    // The whole disc but a 9 degree notch between screen angles 126 and 135,
    // turned clockwise by the rotation: the notch's trailing edge points at
    // the lower left mark at 0 and at the lower right one at 270. Qt counts
    // angles counter-clockwise, in sixteenths of a degree.
    constexpr double kStart = 135.0;
    constexpr double kSpan = 351.0;
    const double start = kStart + static_cast<double>(m_rotation);
    p.drawPie(r, static_cast<int>(std::lround(-start * 16.0)),
              static_cast<int>(std::lround(-kSpan * 16.0)));
}

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

int SeekSlider::valueAtThumbLeft(int x) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.right() - thumb.width() + 1 - groove.x();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x(), span,
                                           opt.upsideDown);
}

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        maximum() == minimum() || !thumb.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    m_grip = at.x() - thumb.x();
    setSliderDown(true);
    update();
}

void SeekSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_grip) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    setSliderPosition(valueAtThumbLeft(qRound(event->position().x()) - *m_grip));
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_grip || event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_grip.reset();
    // Lets the thumb go: with tracking off, a thumb that moved reports its
    // new value now.
    setSliderDown(false);
    update();
}

CircleMark::CircleMark(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) {
    setFixedSize(3, 3);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircleMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_colour);
    p.setBrush(m_colour);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace velumo
