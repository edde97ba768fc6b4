#include "AboutWindow.h"
#include "ChapterPanel.h"
#include "FakeDialogs.h"
#include "MainWindow.h"
#include "MpvBackend.h"
#include "PlayerProcess.h"
#include "TestUtil.h"
#include "ViewWindow.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QWindow>

#include <clocale>

using namespace velumo;
using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;

// Seconds shown by a time box ("hh:mm:ss"); -1 when it shows no time.
int shownSeconds(const QLineEdit* box) {
    const QStringList parts = box->text().split(':');
    if (parts.size() != 3)
        return -1;
    return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}

QString windowName(const QString& window) {
    QProcess p;
    p.start("xdotool", {"getwindowname", window});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Playback followed and moved on with real media: the end of a file, the
// wrap from the last entry to the first, and the step keys.
class TransportE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void endOfFileAdvancesSkipsAndWraps();
    void rightKeyStepsTheShownTime();

private:
    QString clip(const char* name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

void TransportE2E::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 2));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 2));
    QVERIFY(makeColourClip(clip("long.mp4"), "green", 40));
}

void TransportE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void TransportE2E::endOfFileAdvancesSkipsAndWraps() {
    // The real program: the start plays the last entry (blue); its end wraps
    // to the first (red); red's end skips the missing entry without a
    // message and blue plays again.
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/listdata.txt",
                      clip("red.mp4").toUtf8() + "\r\n" + m_media.filePath("gone.mp4").toUtf8() +
                          "\r\n" + clip("blue.mp4").toUtf8() + "\r\n"));
    box.start();
    QString window;
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    window = PlayerSandbox::playerWindows().first();
    const QString title = windowName(window);
    QCOMPARE(title, MainWindow::kTitle);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    // One window, no message box in between, the title as it was.
    QCOMPARE(PlayerSandbox::playerWindows().size(), 1);
    QCOMPARE(windowName(window), title);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             clip("red.mp4").toUtf8() + "\r\n" + m_media.filePath("gone.mp4").toUtf8() + "\r\n" +
                 clip("blue.mp4").toUtf8() + "\r\n");
}

void TransportE2E::rightKeyStepsTheShownTime() {
    // The main window over real libmpv, in this process, so that the
    // current-time box can be read back.
    QTemporaryDir dir;
    MpvBackend backend;
    FakeDialogs dialogs;
    SystemClock clock;
    FileLocations files{dir.filePath("velumo.ini"), dir.filePath("listdata.txt")};
    MainWindowServices services{backend, dialogs, clock, QString(), files, QLocale::c()};
    MainWindow form(services);
    ViewWindow form2(backend);
    AboutWindow form3;
    ChapterPanel form5;
    form.setSecondaryWindows(&form2, &form3, &form5);
    QSignalSpy started(&form, &MainWindow::started);
    form.show();
    QVERIFY(started.wait(kStartMs));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.commands().addAndPlay(clip("long.mp4"));
    QCOMPARE(form.mainPlayer().state(), MediaState::Playing);

    auto* now = form.findChild<QLineEdit*>("edNow");
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(now) >= 2, kStartMs);
    QVERIFY(now->toolTip().startsWith(QString::fromUtf8("残り=00:00:")));
    const int before = shownSeconds(now);
    const MediaTime position = form.mainPlayer().currentTime();
    QTest::keyClick(form.windowHandle(), Qt::Key_Right);
    // Playback goes on while the box catches up: within a second of the
    // target, never short of it.
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds(now) >= before + 10, 10000);
    QVERIFY2(shownSeconds(now) <= before + 12, qPrintable(now->text()));
    // The step is added to the position held as a 32-bit float and cut: the
    // target may lie a few units short of the exact sum.
    QVERIFY(form.mainPlayer().currentTime() >= position + 10 * kUnitsPerSecond - 10'000);
    QCOMPARE(form.windowTitle(), MainWindow::kTitle);
}

QTEST_MAIN(TransportE2E)
#include "tst_e2e_transport.moc"
