#include "SnapshotSizeDialog.h"

#include "WindowHelpers.h"

namespace velumo {

SnapshotSizeDialog::SnapshotSizeDialog(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form6"),
                    QStringLiteral("Velumo 縮小版スナップショットの大きさ設定"), QSize(335, 107));
}

} // namespace velumo
