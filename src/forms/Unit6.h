#pragma once

#include <QWidget>

namespace velumo {

// The reduced-snapshot size dialog.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
};

} // namespace velumo
