/*
 * Checks the message-text helpers against fixed inputs and one real dialog. Rows for
 * elideForMessage cover middle cuts that keep a head and a tail, with the tail one longer when the
 * kept count is odd and surrogate pairs never split. Rows for withLineBreakChances cover a
 * zero-width space inserted after each run of 16 characters without a break, with spaces, newlines
 * and combining marks respected. megabytePathFitsOnScreen cuts a 1 MB path to the default limit
 * and shows it in a QtDialogs warning box, which must fit the primary screen with its Ok button on
 * it.
 */
#include "platform/api/MessageText.h"
#include "platform/desktop/QtDialogs.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

using namespace velumo;

class MessageTextTest : public QObject {
    Q_OBJECT
private slots:
    void elision_data();
    void elision();
    void megabytePathFitsOnScreen();
    void lineBreakChances_data();
    void lineBreakChances();
};

void MessageTextTest::elision_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");
    // U+2026, the horizontal ellipsis, which replaces the characters cut from the middle.
    const QString e(QChar(0x2026));
    QTest::newRow("short: as is") << "/m/a.mp4" << 20 << "/m/a.mp4";
    QTest::newRow("exactly the limit") << "/m/abcd.mp4" << 11 << "/m/abcd.mp4";
    // Worked: the name is 12 characters and the limit is 11, so 10 are kept around the ellipsis: a
    // head of 5 ("/m/ab") and a tail of 5 ("e.mp4").
    QTest::newRow("one over: middle cut") << "/m/abcde.mp4" << 11 << "/m/ab" + e + "e.mp4";
    // Worked: 22 characters with a limit of 12 leave 11 to keep; the head gets 5 ("/medi") and the
    // tail gets the odd sixth ("le.mp4").
    QTest::newRow("end kept larger") << "/media/folder/file.mp4" << 12 << "/medi" + e + "le.mp4";
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("tiny limit") << "abcdef" << 1 << "a" + e + "f";
    // U+1F3B5 is two UTF-16 units: never cut in half.
    QTest::newRow("surrogate pair at the head's end")
        << "ab\U0001F3B5cdefghij" << 6 << "ab" + e + "hij";
    // The 11 units with a limit of 6 would give a 3-unit tail starting on the pair's second half.
    // The tail shrinks to "ij", so the result is 5 units, under the limit.
    QTest::newRow("surrogate pair at the tail's start")
        << "abcdefg\U0001F3B5ij" << 6 << "ab" + e + "ij";
}

void MessageTextTest::elision() {
    QFETCH(QString, name);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    QCOMPARE(elideForMessage(name, maxChars), shown);
    // Whatever the row, the result never exceeds the limit, or 3 when the limit is smaller.
    QVERIFY(elideForMessage(name, maxChars).size() <= std::max(maxChars, 3));
}

// A missing entry's message, as the playlist shows it, for a 1 MB path.
void MessageTextTest::megabytePathFitsOnScreen() {
    // 1,048,576 'x' characters between a readable head and tail, so the cut falls inside the run.
    const QString path = "/media/" + QString(1 << 20, QLatin1Char('x')) + "/clip.mp4";
    const QString text = elideForMessage(path) + QStringLiteral("\nがみつかりません");
    // kMaxNameInMessage is the default limit; the 20 leaves room for the newline and the appended
    // Japanese line.
    QVERIFY(text.size() < kMaxNameInMessage + 20);
    // Both ends survive the middle cut, so the folder root and the file name stay visible.
    QVERIFY(text.contains("/media/") && text.contains("/clip.mp4"));
    const auto box = QtDialogs::makeMessageBox(MessageKind::Warning, text, {MessageButton::Ok},
                                               MessageButton::Ok, nullptr);
    // The box's final size is only known once it has been shown and exposed, so the size checks
    // come after the wait.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width() && box->height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(box->width()).arg(box->height())));
    const QAbstractButton* ok = box->button(QMessageBox::Ok);
    QVERIFY(ok);
    // The Ok button's whole rectangle, in global coordinates, must lie on the available screen so
    // it can be reached.
    QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
}

void MessageTextTest::lineBreakChances_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // U+200B zero-width space, the break chance that withLineBreakChances inserts.
    const QString z(QChar(0x200B));
    const QString x16(16, u'x');
    QTest::newRow("short: as is") << "/m/a.mp4\nがみつかりません"
                                  << "/m/a.mp4\nがみつかりません";
    QTest::newRow("exactly the run") << x16 << x16;
    // 17 characters with no break: one chance after the 16th.
    QTest::newRow("one over") << x16 + "y" << x16 + z + "y";
    // 34 characters: chances after the 16th and the 32nd, and the last 2 stay as they are.
    QTest::newRow("long run") << x16 + x16 + "yy" << x16 + z + x16 + z + "yy";
    // A space or a newline already ends a run, so two runs of 16 separated by one get nothing
    // added.
    QTest::newRow("spaces break already") << x16 + " " + x16 << x16 + " " + x16;
    QTest::newRow("each line on its own") << x16 + "\n" + x16 << x16 + "\n" + x16;
    // "e" and a combining acute accent are one character: never split.
    const QString accented = QString("e\u0301").repeated(17);
    QTest::newRow("combining marks kept")
        << accented << QString("e\u0301").repeated(16) + z + "e\u0301";
    QTest::newRow("empty") << ""
                           << "";
}

void MessageTextTest::lineBreakChances() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(withLineBreakChances(text), shown);
    // Removing every U+200B gives back the input, so the function only ever adds break chances.
    QCOMPARE(withLineBreakChances(text).remove(QChar(0x200B)), text);
}

QTEST_MAIN(MessageTextTest)
#include "tst_messagetext.moc"
