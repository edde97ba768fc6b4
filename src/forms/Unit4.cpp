/*
 * Builds the continuous-snapshot window as a fixed 454 x 90 tool window.
 */
#include "Unit4.h"

#include "Unit2.h"

namespace velumo {

TForm4::TForm4(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form4"), QStringLiteral("Velumo 連続スナップショット"),
                    QSize(454, 90));
}

} // namespace velumo
