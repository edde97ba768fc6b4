#pragma once

#include "platform/api/IDialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace velumo {

// Records every dialog and answers from scripted queues.
class FakeDialogs final : public IDialogs {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        QList<MessageButton> buttons;
        MessageButton defaultButton;
    };

    MessageButton message(MessageKind kind, const QString& text,
                          const QList<MessageButton>& buttons,
                          MessageButton defaultButton) override;
    QString openFile(const QString& filter) override;
    QString selectFolder(const QString& title) override;
    void errorReport(const QString& text) override;

    // Answers for message(), used in order; when empty, the default button.
    QList<MessageButton> answers;
    // Runs while a message is "open", before it is answered.
    std::function<void()> whileOpen;
    QString openFileAnswer;
    QString folderAnswer;

    QList<Shown> messages;
    QStringList openFilters;
    QStringList folderTitles;
    QStringList errors;
};

} // namespace velumo
