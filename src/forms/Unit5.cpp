/*
 * Builds the chapter panel as a fixed 650 x 490 tool window holding a thumbnail area.
 */
#include "Unit5.h"

#include "Unit2.h"

namespace velumo {

TForm5::TForm5(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(
        this, QStringLiteral("Form5"),
        QStringLiteral("Velumo チャプターパネル　サムネイルクリックでそのチャプターへスキップ"),
        QSize(650, 490));
    m_pnlImage = new QWidget(this);
    m_pnlImage->setObjectName(QStringLiteral("pnlImage"));
    // Leaves a 25-pixel strip above the 441-pixel-high area and 24 below.
    m_pnlImage->setGeometry(0, 25, 650, 441);
}

} // namespace velumo
