#pragma once

#include <QWidget>

namespace velumo {

// The reduced-snapshot size dialog.
class SnapshotSizeDialog : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotSizeDialog(QWidget* parent = nullptr);
};

} // namespace velumo
