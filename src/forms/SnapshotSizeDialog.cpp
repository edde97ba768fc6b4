/*
 * Lays out the reduced-size dialog with fixed geometry and keeps two remembered values for the
 * reset button. Each programmatic show reloads the boxes from the snapshot size and remembers that
 * size for reset. The reset and default buttons only change the boxes; apply alone writes back to
 * the size.
 */
#include "forms/SnapshotSizeDialog.h"

#include "forms/WindowHelpers.h"
#include "forms/widgets/DropDownNumber.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>

namespace velumo {

namespace {

// Each box is limited to the class's minimum and maximum and placed on the dialog's single row at
// the given x.
DropDownNumber* sizeBox(QWidget* parent, const char* name, const QString& hint, int x) {
    auto* box =
        new DropDownNumber(SnapshotSizeDialog::kMinimum, SnapshotSizeDialog::kMaximum, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    box->setGeometry(x, 40, 57, 22);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

} // namespace

SnapshotSizeDialog::SnapshotSizeDialog(SnapshotSize& size, QWidget* parent)
    : QWidget(parent), m_size(size) {
    setUpToolWindow(this, QStringLiteral("Form6"),
                    QStringLiteral("Velumo 縮小版スナップショットの大きさ設定"), QSize(335, 107));
    auto* heading =
        new QLabel(QStringLiteral("縮小版スナップショット画像の大きさを設定します"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    heading->setGeometry(8, 8, 289, 17);
    m_width = sizeBox(this, "ctbHaba", QStringLiteral("横"), 16);
    auto* times = new QLabel(QStringLiteral("x"), this);
    times->setObjectName(QStringLiteral("Label4"));
    times->setGeometry(81, 45, 15, 17);
    m_height = sizeBox(this, "ctbTaka", QStringLiteral("縦"), 96);
    QPushButton* reset =
        button(this, "btnReset", QStringLiteral("リセット"), QRect(161, 40, 65, 22));
    QPushButton* defaults =
        button(this, "btnDef", QStringLiteral("デフォルト"), QRect(240, 40, 80, 22));
    QPushButton* set =
        button(this, "btnSettei", QStringLiteral("設定する"), QRect(240, 70, 79, 22));

    // Reset goes back to the size remembered at the last programmatic show, not to the size last
    // applied.
    connect(reset, &QPushButton::clicked, this, [this] { setBoxes(m_resetWidth, m_resetHeight); });
    connect(defaults, &QPushButton::clicked, this,
            [this] { setBoxes(kDefaultWidth, kDefaultHeight); });
    connect(set, &QPushButton::clicked, this, &SnapshotSizeDialog::apply);
}

void SnapshotSizeDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show, such as a restore from minimised, leaves the boxes and the reset size as
    // they are, so edits not yet applied survive it.
    if (event->spontaneous())
        return;
    m_resetWidth = m_size.width();
    m_resetHeight = m_size.height();
    setBoxes(m_resetWidth, m_resetHeight);
}

void SnapshotSizeDialog::setBoxes(int width, int height) {
    m_width->setValue(width);
    m_height->setValue(height);
}

// With the default rounding mode, box values 500.5 and 319.5 are stored as 500 and 320.
void SnapshotSizeDialog::apply() {
    // Rounded to the nearest whole pixel, halves to even.
    m_size.set(static_cast<int>(std::nearbyint(m_width->value())),
               static_cast<int>(std::nearbyint(m_height->value())));
}

} // namespace velumo
