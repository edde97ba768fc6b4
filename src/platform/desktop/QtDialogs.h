#pragma once

#include "platform/api/IDialogs.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace velumo {

// IDialogs with QMessageBox and QFileDialog, parented to `parent` when one
// is set (the main window), so that they stay on top of it.
class QtDialogs final : public IDialogs {
public:
    void setParent(QWidget* parent) { m_parent = parent; }

    MessageButton message(MessageKind kind, const QString& text,
                          const QList<MessageButton>& buttons,
                          MessageButton defaultButton) override;
    QString openFile(const QString& filter) override;
    QString selectFolder(const QString& title) override;
    void errorReport(const QString& text) override;

    // The box message() shows: `text` as plain text (paths may hold "<"),
    // with chances to break lines in long stretches (withLineBreakChances),
    // icon of `kind`, `buttons` with `defaultButton`.
    static std::unique_ptr<QMessageBox> makeMessageBox(MessageKind kind, const QString& text,
                                                       const QList<MessageButton>& buttons,
                                                       MessageButton defaultButton,
                                                       QWidget* parent);

private:
    QWidget* m_parent = nullptr;
};

} // namespace velumo
