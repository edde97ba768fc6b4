/*
 * Shows the program's message boxes, file and folder pickers and error reports as modal Qt dialogs
 * titled with the application name. The enum mappings feed makeMessageBox; message() runs that box
 * and maps the pressed Qt button back to a MessageButton. A parent, when set, keeps each dialog
 * over that window.
 */
#include "platform/desktop/QtDialogs.h"

#include "platform/api/MessageText.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace velumo {

namespace {

QMessageBox::StandardButton toStandard(MessageButton b) {
    switch (b) {
    case MessageButton::Ok:
        return QMessageBox::Ok;
    case MessageButton::Yes:
        return QMessageBox::Yes;
    case MessageButton::No:
        return QMessageBox::No;
    }
    // Reached only for a value outside the enum; falls back to Ok.
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Any other kind gets no icon.
    return QMessageBox::NoIcon;
}

QString title() {
    return QCoreApplication::applicationName();
}

} // namespace

std::unique_ptr<QMessageBox> QtDialogs::makeMessageBox(MessageKind kind, const QString& text,
                                                       const QList<MessageButton>& buttons,
                                                       MessageButton defaultButton,
                                                       QWidget* parent) {
    // A long name without spaces would run out of the box: the label wraps
    // only where a line may break.
    auto box = std::make_unique<QMessageBox>(toIcon(kind), title(), withLineBreakChances(text),
                                             QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    // The box starts with no buttons (NoButton above), so only those in buttons appear, in their
    // order.
    for (MessageButton b : buttons)
        box->addButton(toStandard(b));
    box->setDefaultButton(toStandard(defaultButton));
    return box;
}

MessageButton QtDialogs::message(MessageKind kind, const QString& text,
                                 const QList<MessageButton>& buttons, MessageButton defaultButton) {
    const std::unique_ptr<QMessageBox> box =
        makeMessageBox(kind, text, buttons, defaultButton, m_parent);
    // The answer for a box closed without a mapped button: No when it was offered, so dismissing a
    // question reads as refusal, otherwise Ok.
    const MessageButton escapeAnswer =
        buttons.contains(MessageButton::No) ? MessageButton::No : MessageButton::Ok;
    // Blocks in a local event loop until the box closes.
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked)
        return escapeAnswer;
    switch (box->standardButton(clicked)) {
    case QMessageBox::Yes:
        return MessageButton::Yes;
    case QMessageBox::No:
        return MessageButton::No;
    case QMessageBox::Ok:
        return MessageButton::Ok;
    // A button that is none of the three also yields escapeAnswer.
    default:
        return escapeAnswer;
    }
}

QString QtDialogs::openFile(const QString& filter) {
    // Empty when the user cancels.
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), filter);
}

QString QtDialogs::selectFolder(const QString& title) {
    return QFileDialog::getExistingDirectory(m_parent, title, QString(), QFileDialog::ShowDirsOnly);
}

void QtDialogs::errorReport(const QString& text) {
    // Critical icon and a single Ok button; as in message(), the text is plain and may break in
    // long stretches.
    QMessageBox box(QMessageBox::Critical, title(), withLineBreakChances(text), QMessageBox::Ok,
                    m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace velumo
