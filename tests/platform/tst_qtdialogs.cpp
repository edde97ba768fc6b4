#include "platform/QtDialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace velumo;

class QtDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void messageShowsMarkupAndLineBreaksLiterally();
};

// A path may hold anything a file name can: it must reach the user as typed,
// line break included.
void QtDialogsTest::messageShowsMarkupAndLineBreaksLiterally() {
    const QString text = QStringLiteral("/m/<b>x</b>.mp4\nがみつかりません");
    const auto box = QtDialogs::makeMessageBox(MessageKind::Warning, text,
                                               {MessageButton::Yes, MessageButton::No},
                                               MessageButton::No, nullptr);
    box->show();
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QVERIFY(box->button(QMessageBox::Yes));
    QVERIFY(!box->button(QMessageBox::Ok));
}

QTEST_MAIN(QtDialogsTest)
#include "tst_qtdialogs.moc"
