#pragma once

#include <QWidget>

namespace velumo {

// The continuous-snapshot dialog.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
};

} // namespace velumo
