#pragma once

#include "snapshots/SnapshotSize.h"

#include <QWidget>

namespace velumo {

class DropDownNumber;

// The reduced-snapshot size dialog: two number boxes (50 to 1000) for the
// width and height of reduced snapshots. "設定する" applies them to the
// snapshot size; "リセット" brings back the size in force when the dialog
// was shown, "デフォルト" 500 x 320, neither applied until "設定する".
class SnapshotSizeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimum = 50;
    static constexpr int kMaximum = 1000;
    static constexpr int kDefaultWidth = 500;
    static constexpr int kDefaultHeight = 320;

    // Shows and sets `size`, which outlives the dialog.
    explicit SnapshotSizeDialog(SnapshotSize& size, QWidget* parent = nullptr);

    DropDownNumber* widthBox() const { return m_width; }
    DropDownNumber* heightBox() const { return m_height; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    void setBoxes(int width, int height);

    SnapshotSize& m_size;
    int m_resetWidth = kDefaultWidth;
    int m_resetHeight = kDefaultHeight;
    DropDownNumber* m_width = nullptr;
    DropDownNumber* m_height = nullptr;
};

} // namespace velumo
