#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/X11KeyState.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace velumo;

namespace {

// Presses or releases Escape on the X server as a keyboard would (XTest,
// through xdotool).
bool sendEscape(const char* action) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QLatin1String(action), QStringLiteral("Escape")});
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

} // namespace

class TestKeyStateClipboard : public QObject {
    Q_OBJECT
private slots:
    void escapeFollowsThePhysicalKey();
    void clipboardKeepsThePicture();
};

// The state is the X server's, whichever window has the focus (the test has
// no window at all).
void TestKeyStateClipboard::escapeFollowsThePhysicalKey() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (scripts/deps.sh installs it)");
    X11KeyState keys;
    QVERIFY(!keys.escapeDown());
    QVERIFY(sendEscape("keydown"));
    QTRY_VERIFY_WITH_TIMEOUT(keys.escapeDown(), 5000);
    QVERIFY(keys.escapeDown()); // held: reads down every time
    QVERIFY(sendEscape("keyup"));
    QTRY_VERIFY_WITH_TIMEOUT(!keys.escapeDown(), 5000);
}

void TestKeyStateClipboard::clipboardKeepsThePicture() {
    QtClipboard clipboard;
    QImage picture(500, 320, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setPixelColor(3, 4, Qt::white);
    QVERIFY(clipboard.setImage(picture));
    const QImage back = clipboard.image();
    QCOMPARE(back.size(), picture.size());
    QCOMPARE(back.pixelColor(3, 4), QColor(Qt::white));
    QCOMPARE(back.pixelColor(100, 100), QColor(10, 200, 30));
    QVERIFY(!clipboard.setImage(QImage()));
}

QTEST_MAIN(TestKeyStateClipboard)
#include "tst_keystate_clipboard.moc"
