/*
 * Drives the real player binary through PlayerSandbox under hostile conditions: many idle
 * connections on its local channel, a window place stored far off the screen, and a still image in
 * the list. Each test builds its own sandbox and starts the player with files from a shared
 * temporary media folder. It watches the player's window through PlayerSandbox helpers, closes it,
 * and then checks what the player wrote back to listdata.txt or velumo.ini. init waits until no
 * player window is left, so that one test's process is not mistaken for the next one's.
 */
#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocalSocket>
#include <QTest>

#include <climits>
#include <memory>
#include <vector>

using namespace velumo::test;

namespace {

// Upper bound in milliseconds for each wait on the player: a window appearing, a colour showing, a
// process ending.
constexpr int kStartMs = 30000;
// As many lingering connections as the running player keeps at once.
constexpr int kLingering = 64;

} // namespace

// The real binary against a same-user process holding the channel, stored
// window places off every screen, still images in the list and very long
// paths in messages.
class RobustnessE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lingeringConnectionsDoNotBlockAStartWithAFile();
    void stillImageStaysShown();
    void storedPlaceOffScreenComesBackVisible_data();
    void storedPlaceOffScreenComesBackVisible();

private:
    // Absolute path of a file in the temporary media folder, where the clips made in initTestCase
    // stay for the whole run.
    QString clip(const QString& name) const { return m_media.filePath(name); }
    QTemporaryDir m_media;
};

// Makes the red and blue clips once for all tests; a failure here stops every test, since each
// later test starts the player with one of them.
void RobustnessE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeColourClip(clip("red.mp4"), "red", 4));
    QVERIFY(makeColourClip(clip("blue.mp4"), "blue", 4));
}

// Waits up to 10 s for any player window from the previous test to go away, so that waitForWindow
// sees only this test's player.
void RobustnessE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void RobustnessE2E::lingeringConnectionsDoNotBlockAStartWithAFile() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcess* first = box.start({clip("red.mp4")});
    QVERIFY(!waitForWindow().isEmpty());

    // Each connection sends one line and then stays open, doing nothing.
    const QString channel = QDir(box.runtimeDir()).filePath("velumo-channel");
    // The sockets stay in the vector until the function returns, so all kLingering connections are
    // open while the second start runs; the unique_ptrs destroy them at the end.
    std::vector<std::unique_ptr<QLocalSocket>> lingering;
    for (int i = 0; i < kLingering; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(channel);
        QVERIFY(socket->waitForConnected(5000));
        socket->write("hello\n");
        QVERIFY(socket->waitForBytesWritten(5000));
        lingering.push_back(std::move(socket));
    }
    QTest::qWait(500);

    // A start with a file takes over: the first player saves and ends, and
    // the new one plays the file.
    QProcess* later = box.start({clip("blue.mp4")});
    // The hand-over must finish within kStartMs despite the open connections: the first process
    // ends with code 0 while the later one is still running.
    QVERIFY(first->waitForFinished(kStartMs));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(later->state(), QProcess::Running);
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    PlayerSandbox::closeWindow(window);
    QVERIFY(later->waitForFinished(kStartMs));
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    // The saved list holds both files in start order, each line ended with CRLF.
    QCOMPARE(readFile(box.folder() + "/listdata.txt"),
             (clip("red.mp4") + "\r\n" + clip("blue.mp4") + "\r\n").toUtf8());
}

void RobustnessE2E::stillImageStaysShown() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString image = m_media.filePath("still.png");
    // A flat green 320x240 PNG, so whichever part of it lands at the sampled video centre reads as
    // green.
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QVERIFY(green.save(image));

    QProcess* player = box.start({image});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), kStartMs);
    // Shown for good: a reload would blank the picture between loads.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(100);
        const QColor c = PlayerSandbox::videoCentre(window);
        QVERIFY2(isGreen(c), qPrintable(QStringLiteral("%1 at sample %2").arg(c.name()).arg(i)));
    }
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), (image + "\r\n").toUtf8());
}

// Each row is the body of a [form] section written to velumo.ini before the start: positions 50000
// pixels past the screen edges, two rows also with negative sizes.
void RobustnessE2E::storedPlaceOffScreenComesBackVisible_data() {
    QTest::addColumn<QByteArray>("form");
    QTest::newRow("far up-left, negative sizes")
        << QByteArray("top=-50000\nleft=-50000\nheight=-5\nwidth=-5\n");
    QTest::newRow("far down-right") << QByteArray("top=50000\nleft=50000\nheight=500\nwidth=900\n");
    QTest::newRow("far down-left, negative sizes")
        << QByteArray("top=50000\nleft=-50000\nheight=-1\nwidth=-1\n");
}

void RobustnessE2E::storedPlaceOffScreenComesBackVisible() {
    QFETCH(QByteArray, form);
    PlayerSandbox box;
    QVERIFY(box.isValid());
    QVERIFY(writeFile(box.folder() + "/velumo.ini", "[form]\n" + form));
    QProcess* player = box.start();
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    // The test takes the screen to be 1920x1080 at the origin; the window and the saved values are
    // both measured against this rectangle.
    const QRect screen(0, 0, 1920, 1080);
    QMargins frame;
    // Frame extents are polled until they are non-null, with the assignment inside the condition
    // keeping the last value read for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT(!(frame = PlayerSandbox::frameExtents(window)).isNull(), kStartMs);
    const QRect client = PlayerSandbox::windowGeometry(window);
    const QRect outer = client.marginsAdded(frame);
    // The title bar lies on the screen and most of the window with it (the
    // window manager's frame may differ by a few pixels from the one
    // expected before it was added).
    const QRect visible = outer & screen;
    const QString where = QStringLiteral("%1,%2 %3x%4")
                              .arg(outer.x())
                              .arg(outer.y())
                              .arg(outer.width())
                              .arg(outer.height());
    // The frame's top must be at or below row 0 and its title bar must start above the screen's
    // bottom row. Example: an outer rect at 100,100 sized 900x550 lies wholly inside, so visible
    // equals outer; one reaching 60 pixels past the right edge leaves visible 60 narrower and
    // fails the 50-pixel slack.
    QVERIFY2(outer.top() >= 0 && outer.top() + frame.top() <= screen.bottom() &&
                 visible.width() >= outer.width() - 50 && visible.height() >= outer.height() - 50,
             qPrintable(where));
    // Stored sizes as small as -5 must still come back as at least 300x150 of client area.
    QVERIFY2(client.width() >= 300 && client.height() >= 150, qPrintable(where));
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);

    const QByteArray ini = readFile(box.folder() + "/velumo.ini");
    // Finds key= at the start of any line but the first and parses the rest of that line as an
    // int; a missing key gives INT_MIN, which fails every check below. Example: for "\nleft=12\n",
    // at points at the newline, at + 4 + 2 skips "\nleft=" and the value is 12.
    const auto value = [&ini](const QByteArray& key) {
        const qsizetype at = ini.indexOf("\n" + key + "=");
        return at < 0 ? INT_MIN
                      : ini.mid(at + key.size() + 2).split('\n').first().trimmed().toInt();
    };
    const QRect saved(value("left"), value("top"), value("width"), value("height"));
    // The values saved on close must put the top-left corner on the screen and keep the size
    // between 300x150 and the screen's size; the whole ini is printed on failure.
    QVERIFY2(screen.contains(saved.topLeft()) && saved.width() >= 300 && saved.height() >= 150 &&
                 saved.width() <= screen.width() && saved.height() <= screen.height(),
             ini.constData());
}

QTEST_MAIN(RobustnessE2E)
#include "tst_e2e_robustness.moc"
