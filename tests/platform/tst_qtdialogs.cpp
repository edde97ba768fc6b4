#include "platform/desktop/QtDialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace velumo;

class QtDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void messageShowsMarkupAndLineBreaksLiterally();
    void longNameWrapsWithinTheScreen_data();
    void longNameWrapsWithinTheScreen();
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

void QtDialogsTest::longNameWrapsWithinTheScreen_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("1000 characters, no space")
        << QStringLiteral("/media/") + QString(989, u'x') + QStringLiteral(".mp4");
    QTest::newRow("1000 characters, folders") << (u'/' + QString(124, u'f')).repeated(8);
    QTest::newRow("500 wide characters") << u'/' + QString(499, QChar(0x6620));
    // Near the longest path (4048 bytes in UTF-8), in wide characters.
    QTest::newRow("longest path") << (u'/' + QString(84, QChar(0x6620))).repeated(16);
}

// A long name without spaces is wrapped, not cut: the box stays within the
// screen and shows every character of it.
void QtDialogsTest::longNameWrapsWithinTheScreen() {
    QFETCH(QString, name);
    const QString text = QStringLiteral("クリックしたファイル名は以下のとおりです\n") + name;
    const auto box = QtDialogs::makeMessageBox(MessageKind::Information, text, {MessageButton::Ok},
                                               MessageButton::Ok, nullptr);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->frameGeometry().width() <= screen.width() &&
                 box->frameGeometry().height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QString shown = label->text();
    shown.remove(QChar(0x200B));
    QCOMPARE(shown, text);
    // Its longest unbreakable piece fits the label, and all its lines fit
    // the label's height: nothing runs out of the box.
    QVERIFY2(label->minimumSizeHint().width() <= label->width(),
             qPrintable(QStringLiteral("%1 wide in %2")
                            .arg(label->minimumSizeHint().width())
                            .arg(label->width())));
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
    QVERIFY(label->geometry().right() < box->width());
}

QTEST_MAIN(QtDialogsTest)
#include "tst_qtdialogs.moc"
