#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

// Runs xdotool with `args`; true when it succeeded.
bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool moveTo(QPoint at) {
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

// A key pressed in the player's window, as on the keyboard.
bool pressKey(const QString& window, const QString& key) {
    return xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", key});
}

QRect screenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// Where the video area's centre is in the window (left of the file panel,
// above the control strip).
QPoint videoCentreOf(const QRect& client) {
    return {client.x() + (client.width() - 207) / 2, client.y() + (client.height() - 50) / 2};
}

// The four corners of the screen, 8 pixels in, and its centre.
QList<QPoint> screenSpots() {
    const QRect s = screenRect();
    return {s.topLeft() + QPoint(8, 8), s.topRight() + QPoint(-8, 8),
            s.bottomLeft() + QPoint(8, -8), s.bottomRight() + QPoint(-8, -8), s.center()};
}

bool allRed(const QList<QPoint>& spots) {
    for (const QPoint& p : spots)
        if (!isRed(PlayerSandbox::screenPixel(p.x(), p.y())))
            return false;
    return true;
}

// The [form] lines of a settings file.
QByteArray formLines(const QByteArray& ini) {
    const QList<QByteArray> lines = ini.split('\n');
    return lines.mid(0, 5).join('\n');
}

} // namespace

// Full screen on the real binary, driven as a person does.
class FilmE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void doubleClickFillsTheScreenAndEscGivesItBack();
    void stripAtTheBottomEdgeSeeks();
    void closeInFullScreenSavesTheNormalPlace();

private:
    // Starts the player in `box` on the film, placed by the settings; returns
    // its window once the film shows (red), empty when it did not.
    QString startOnFilm(PlayerSandbox& box);
    QString m_film = QStringLiteral(VELUMO_TEST_MEDIA_DIR "/film_halves.mp4");
};

void FilmE2E::initTestCase() {
    QVERIFY(QFile::exists(m_film));
    QCOMPARE(screenRect().size(), QSize(1920, 1080));
}

void FilmE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

QString FilmE2E::startOnFilm(PlayerSandbox& box) {
    if (!box.isValid() ||
        !writeFile(box.folder() + "/velumo.ini",
                   "[form]\ntop=100\nleft=120\nheight=500\nwidth=900\n") ||
        !writeFile(box.folder() + "/listdata.txt", m_film.toUtf8() + "\r\n"))
        return {};
    box.start();
    if (!QTest::qWaitFor([] { return PlayerSandbox::playerWindows().size() == 1; }, kStartMs))
        return {};
    const QString window = PlayerSandbox::playerWindows().first();
    if (!QTest::qWaitFor([&] { return isRed(PlayerSandbox::videoCentre(window)); }, kStartMs))
        return {};
    return window;
}

void FilmE2E::doubleClickFillsTheScreenAndEscGivesItBack() {
    PlayerSandbox box;
    const QString window = startOnFilm(box);
    QVERIFY(!window.isEmpty());
    const QRect before = PlayerSandbox::clientArea(window);
    QVERIFY(before.width() < screenRect().width());

    QVERIFY(moveTo(videoCentreOf(before)));
    QVERIFY(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    // The window covers the screen, and the video all of it: no file
    // panel, no control strip.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), screenRect(), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(allRed(screenSpots()), kStepMs);

    // Esc: back where it was, at its size, not minimised.
    QVERIFY(pressKey(window, "Escape"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), before, kStepMs);
    QTest::qWait(500);
    QCOMPARE(PlayerSandbox::playerWindows(), QStringList{window});
    QCOMPARE(PlayerSandbox::clientArea(window), before);
    QVERIFY(isRed(PlayerSandbox::videoCentre(window)));

    // F goes there and back too.
    QVERIFY(pressKey(window, "f"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), screenRect(), kStepMs);
    QVERIFY(pressKey(window, "f"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), before, kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

void FilmE2E::stripAtTheBottomEdgeSeeks() {
    PlayerSandbox box;
    const QString window = startOnFilm(box);
    QVERIFY(!window.isEmpty());
    QVERIFY(pressKey(window, "f"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), screenRect(), kStepMs);
    const QRect s = screenRect();
    const QPoint stripSpot(s.center().x(), s.bottom() - 4);
    QVERIFY(moveTo(s.center()));
    QTRY_VERIFY_WITH_TIMEOUT(allRed(screenSpots()), kStepMs);

    // The pointer at the bottom edge brings the strip over the video.
    QVERIFY(moveTo(QPoint(s.center().x(), s.bottom())));
    QTRY_VERIFY_WITH_TIMEOUT(!isRed(PlayerSandbox::screenPixel(stripSpot.x(), stripSpot.y())),
                             kStepMs);
    // A click three quarters along its position bar seeks into the green
    // half.
    QVERIFY(moveTo(QPoint(s.left() + s.width() * 3 / 4, s.bottom() - 14)));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::screenPixel(s.center().x(), s.center().y())),
                             kStepMs);
    // Left, it hides again.
    QVERIFY(moveTo(s.center()));
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::screenPixel(stripSpot.x(), stripSpot.y())),
                             kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

void FilmE2E::closeInFullScreenSavesTheNormalPlace() {
    // What a close in the window saves...
    QByteArray normal;
    {
        PlayerSandbox box;
        const QString window = startOnFilm(box);
        QVERIFY(!window.isEmpty());
        PlayerSandbox::closeWindow(window);
        QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
        QTest::qWait(500);
        normal = formLines(readFile(box.folder() + "/velumo.ini"));
    }
    QVERIFY(normal.startsWith("[form]\ntop="));
    // ...a close in full screen saves too.
    PlayerSandbox box;
    const QString window = startOnFilm(box);
    QVERIFY(!window.isEmpty());
    QVERIFY(pressKey(window, "f"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::clientArea(window), screenRect(), kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    QTest::qWait(500);
    QCOMPARE(formLines(readFile(box.folder() + "/velumo.ini")), normal);
}

QTEST_MAIN(FilmE2E)
#include "tst_e2e_film.moc"
