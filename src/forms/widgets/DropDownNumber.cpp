/*
 * Keeps a double in range behind a line edit and a popup slider. Typed text, arrow keys and slider
 * moves all end in setValue, which clamps the value and emits valueChanged only on a real change.
 * Every path rewrites the edit through showValue, so the edit always ends up showing m_value. The
 * slider is read only while the popup is visible, and it is set from the value with its signals
 * blocked, so opening the popup emits nothing.
 */
#include "forms/widgets/DropDownNumber.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {

constexpr int kArrowWidth = 14;
constexpr int kPopupWidth = 160;
constexpr int kPopupHeight = 30;

// Reads `text` as a number: the locale's form first, then the C form.
bool readNumber(const QString& text, double* out) {
    bool ok = false;
    const QString trimmed = text.trimmed();
    double v = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        v = QLocale::c().toDouble(trimmed, &ok);
    if (ok && std::isfinite(v)) {
        *out = v;
        return true;
    }
    return false;
}

} // namespace

DropDownNumber::DropDownNumber(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(std::max(minimum, maximum)), m_value(minimum) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setCursor(Qt::IBeamCursor);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);
    m_arrow = new QToolButton(this);
    m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setFixedWidth(kArrowWidth);
    m_arrow->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_arrow);
    setFocusProxy(m_edit);

    // The drop-down: a frameless popup holding the slider.
    m_popup = new QWidget(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("dropDown"));
    auto* popupLayout = new QHBoxLayout(m_popup);
    popupLayout->setContentsMargins(4, 4, 4, 4);
    m_slider = new QSlider(Qt::Horizontal, m_popup);
    // Rounding inward keeps every slider position within the range: 0.5..10.7 gives positions
    // 1..10.
    m_slider->setRange(static_cast<int>(std::ceil(m_minimum)),
                       static_cast<int>(std::floor(m_maximum)));
    popupLayout->addWidget(m_slider);
    m_popup->resize(kPopupWidth, kPopupHeight);

    connect(m_arrow, &QToolButton::pressed, this, [this] {
        if (isPopupVisible())
            hidePopup();
        else
            showPopup();
    });
    connect(m_edit, &QLineEdit::editingFinished, this, &DropDownNumber::commitText);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Changes made while the popup is hidden, such as the setRange above, do not reach the
        // value.
        if (m_popup->isVisible())
            setValue(position);
    });
    showValue();
}

DropDownNumber::~DropDownNumber() {
    // From here on a focus loss during teardown no longer reaches commitText on a box that is
    // partly destroyed.
    disconnect(m_edit, nullptr, this, nullptr);
}

void DropDownNumber::setValue(double value) {
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, m_minimum, m_maximum);
    // An equal value still rewrites the edit, so text such as "5.0" is shown again as "5".
    if (value == m_value) {
        showValue();
        return;
    }
    m_value = value;
    showValue();
    emit valueChanged(m_value);
}

void DropDownNumber::showValue() {
    // Up to 15 significant digits, no trailing zeros, no group separators.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    m_edit->setText(locale.toString(m_value, 'g', 15));
}

void DropDownNumber::commitText() {
    double typed = 0.0;
    // Typed text out of range is rejected, not clamped: with range 0..10, typing 12 puts the old
    // value back.
    if (readNumber(m_edit->text(), &typed) && typed >= m_minimum && typed <= m_maximum)
        setValue(typed);
    else
        showValue();
}

void DropDownNumber::showPopup() {
    // The text is committed first, so the slider opens at what was typed.
    commitText();
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(static_cast<int>(std::lround(m_value)));
    }
    // The popup is a top-level window, so it is placed in global coordinates just below the box's
    // lower left corner.
    const QPoint below = mapToGlobal(QPoint(0, height()));
    m_popup->move(below);
    m_popup->show();
    m_slider->setFocus();
}

void DropDownNumber::hidePopup() {
    m_popup->hide();
}

bool DropDownNumber::isPopupVisible() const {
    return m_popup->isVisible();
}

bool DropDownNumber::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool altDown =
            key->key() == Qt::Key_Down && key->modifiers().testFlag(Qt::AltModifier);
        if (altDown || key->key() == Qt::Key_F4) {
            showPopup();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            commitText();
            // The typed text is committed before stepping: typing 7 and pressing Up gives 8, and a
            // step past the maximum is clamped to it.
            setValue(m_value + (key->key() == Qt::Key_Up ? 1.0 : -1.0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velumo
