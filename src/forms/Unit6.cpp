/*
 * Builds the reduced-snapshot size window as a fixed 335 x 107 tool window.
 */
#include "Unit6.h"

#include "Unit2.h"

namespace velumo {

TForm6::TForm6(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form6"),
                    QStringLiteral("Velumo 縮小版スナップショットの大きさ設定"), QSize(335, 107));
}

} // namespace velumo
