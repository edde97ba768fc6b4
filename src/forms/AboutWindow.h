#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace velumo {

// The About window: version, notice and the help text.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

private:
    void setUp();

    QLabel* versionLabel = nullptr;
    QPlainTextEdit* helpText = nullptr;
};

} // namespace velumo
