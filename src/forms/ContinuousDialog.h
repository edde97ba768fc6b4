#pragma once

#include <QDialog>

class QComboBox;

namespace velumo {

// The continuous-snapshot dialog. Shown modally; "はい (スナップ作成)" asks for
// a run with the chosen interval, which goes on inside the dialog's modal
// state; whoever runs it closes the dialog with accept() when it has ended.
// Cancel, Escape and the close box reject it, which abandons a run whose
// entry is still loading. Every showing starts at 60 seconds.
class ContinuousDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContinuousDialog(QWidget* parent = nullptr);

    // The chosen interval in seconds.
    int intervalSeconds() const;

signals:
    void runRequested(int intervalSeconds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_intervals = nullptr;
};

} // namespace velumo
