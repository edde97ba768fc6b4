#pragma once

#include <QList>
#include <QString>

namespace velumo {

enum class MessageKind { Warning, Information, Confirmation };
enum class MessageButton { Ok, Yes, No };

// Modal dialogs. Each call returns when the user has answered; the event
// loop keeps running meanwhile (timers tick).
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // A message box of `kind` with `buttons` in order and `defaultButton`
    // focused. Returns the button pressed; closing the box without a button
    // returns the last of `buttons` that is No, else Ok.
    virtual MessageButton message(MessageKind kind, const QString& text,
                                  const QList<MessageButton>& buttons,
                                  MessageButton defaultButton) = 0;

    // Open dialog for one existing file; `filter` in QFileDialog's form.
    // Returns the chosen path, empty when cancelled.
    virtual QString openFile(const QString& filter) = 0;

    // Folder selection with `title`; returns the chosen folder, empty when
    // cancelled.
    virtual QString selectFolder(const QString& title) = 0;

    // The application's general error report: a modal error box with the
    // failure's text. The program goes on afterwards.
    virtual void errorReport(const QString& text) = 0;
};

} // namespace velumo
