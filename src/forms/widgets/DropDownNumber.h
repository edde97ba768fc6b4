#pragma once

#include <QWidget>

class QLineEdit;
class QSlider;
class QToolButton;

namespace velumo {

// A number box with a drop-down slider: an edit that takes a number typed
// in (the locale's decimal separator, or "."), and an arrow that drops down
// a slider over the same range. The value is a double within
// [minimum, maximum]; whole-number slider positions and any typed value in
// range are accepted. Up and Down step by 1; Alt+Down or F4 drops the slider
// down, Esc or a click elsewhere closes it.
class DropDownNumber : public QWidget {
    Q_OBJECT
public:
    DropDownNumber(double minimum, double maximum, QWidget* parent = nullptr);
    // The edit leaves the box alone from here on: it loses the focus (and
    // finishes its editing) only after the box has gone.
    ~DropDownNumber() override;

    double value() const { return m_value; }
    // Clamps to the range; a value that is not finite is ignored. Emits
    // valueChanged() when the value changes.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;

    // The edit and the drop-down's slider, for styling and tests.
    QLineEdit* edit() const { return m_edit; }
    QSlider* slider() const { return m_slider; }

    QSize sizeHint() const override { return {50, 22}; }

signals:
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the edit's text as the value; text that does not read, or lies
    // outside the range, puts the current value back.
    void commitText();
    void showValue();

    double m_minimum;
    double m_maximum;
    double m_value;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_arrow = nullptr;
    QWidget* m_popup = nullptr;
    QSlider* m_slider = nullptr;
};

} // namespace velumo
