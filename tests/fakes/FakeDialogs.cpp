/*
 * Records each dialog call in the header's lists and answers it from the scripted values:
 * message() takes the next queued answer, or the default button once `answers` is empty, and the
 * file and folder dialogs return their fixed answers.
 */
#include "FakeDialogs.h"

namespace velumo {

MessageButton FakeDialogs::message(MessageKind kind, const QString& text,
                                   const QList<MessageButton>& buttons,
                                   MessageButton defaultButton) {
    messages.append(Shown{kind, text, buttons, defaultButton});
    // The message is recorded first, so `whileOpen` already sees it as the last entry in
    // `messages`.
    if (whileOpen)
        whileOpen();
    return answers.isEmpty() ? defaultButton : answers.takeFirst();
}

QString FakeDialogs::openFile(const QString& filter) {
    openFilters.append(filter);
    return openFileAnswer;
}

QString FakeDialogs::selectFolder(const QString& title) {
    folderTitles.append(title);
    return folderAnswer;
}

void FakeDialogs::errorReport(const QString& text) {
    errors.append(text);
}

} // namespace velumo
