#include "ChapterPanel.h"

#include "WindowHelpers.h"

namespace velumo {

ChapterPanel::ChapterPanel(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(
        this, QStringLiteral("Form5"),
        QStringLiteral("Velumo チャプターパネル　サムネイルクリックでそのチャプターへスキップ"),
        QSize(650, 490));
    m_imagePanel = new QWidget(this);
    m_imagePanel->setObjectName(QStringLiteral("pnlImage"));
    m_imagePanel->setGeometry(0, 25, 650, 441);
}

} // namespace velumo
