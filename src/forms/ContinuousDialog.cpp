#include "ContinuousDialog.h"

#include "WindowHelpers.h"

namespace velumo {

ContinuousDialog::ContinuousDialog(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form4"), QStringLiteral("Velumo 連続スナップショット"),
                    QSize(454, 90));
}

} // namespace velumo
