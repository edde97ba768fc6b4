#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace velumo {

// The program's 32 x 32 icon: a right-pointing play triangle shaded from blue
// to violet.
QPixmap programIcon();

// The About window: version, notice and the help text.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

private:
    void FormCreate();

    QLabel* lblExeVasion = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

} // namespace velumo
