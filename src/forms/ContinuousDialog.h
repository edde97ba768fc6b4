#pragma once

#include <QWidget>

namespace velumo {

// The continuous-snapshot dialog.
class ContinuousDialog : public QWidget {
    Q_OBJECT
public:
    explicit ContinuousDialog(QWidget* parent = nullptr);
};

} // namespace velumo
