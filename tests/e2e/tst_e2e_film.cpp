#include "PlayerProcess.h"
#include "SessionBus.h"
#include "TestUtil.h"

#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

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

// Runs playerctl for the player with `args`; its output, trimmed, or
// "<failed>" when it did not end well within 10 s.
QString playerctl(const QStringList& args) {
    QProcess p;
    p.start("playerctl", QStringList{"-p", "velumo"} + args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return "<failed>";
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<failed>";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The playing position in seconds, through the desktop's controls; -1 when
// it cannot be read.
double positionSeconds() {
    bool ok = false;
    const double seconds = playerctl({"position"}).toDouble(&ok);
    return ok ? seconds : -1;
}

// The bright pixels in each third (top, middle, bottom) of the video area of
// `window`: where a subtitle shows.
QList<int> brightThirds(const QString& window) {
    const QRect client = PlayerSandbox::clientArea(window);
    const QImage video =
        QGuiApplication::primaryScreen()
            ->grabWindow(0, client.x(), client.y(), client.width() - 207, client.height() - 50)
            .toImage();
    QList<int> counts{0, 0, 0};
    for (int y = 0; y < video.height(); ++y)
        for (int x = 0; x < video.width(); ++x)
            if (qGray(video.pixel(x, y)) > 160)
                ++counts[std::min(2, y * 3 / std::max(1, video.height()))];
    return counts;
}

// Which third shows a subtitle: 0 top, 1 middle, 2 bottom; -1 none.
int subtitleThird(const QString& window) {
    const QList<int> counts = brightThirds(window);
    constexpr int kTextPixels = 40;
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        if (counts.at(i) >= kTextPixels) {
            if (shown != -1)
                return -2;
            shown = i;
        }
    }
    return shown;
}

// Keys pressed one after another in the player's window.
bool pressKeys(const QString& window, const QStringList& keys) {
    return xdotool(QStringList{"windowactivate", "--sync", window, "key", "--clearmodifiers",
                               "--delay", "250"} +
                   keys);
}

// The desktop controls' Rate; -1 when it cannot be read.
double rate() {
    QProcess p;
    p.start("dbus-send",
            {"--session", "--print-reply=literal", "--dest=org.mpris.MediaPlayer2.velumo",
             "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
             "string:org.mpris.MediaPlayer2.Player", "string:Rate"});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    // "variant       double 2"
    const QStringList words =
        QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    bool ok = false;
    const double value = words.isEmpty() ? -1 : words.last().trimmed().toDouble(&ok);
    return ok ? value : -1;
}

// Sets the desktop controls' Rate; true when the call went through.
bool setRate(double value) {
    QProcess p;
    p.start("dbus-send", {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.velumo",
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
                          "string:org.mpris.MediaPlayer2.Player", "string:Rate",
                          "variant:double:" + QString::number(value)});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// How far the position moves in about `ms` of wall time, per second of it.
double pace(int ms) {
    const double from = positionSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(ms);
    const double moved = positionSeconds() - from;
    return moved / (static_cast<double>(clock.elapsed()) / 1000.0);
}

// A window that starts a drag of one URL when pressed, as a file manager's
// does.
class DragSource : public QRasterWindow {
public:
    explicit DragSource(const QUrl& url) : m_url(url) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white);
    }
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({m_url});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    QUrl m_url;
};

// Keys typed to whatever has the keyboard (an open menu).
bool typeKeys(const QStringList& keys) {
    return xdotool(QStringList{"key", "--clearmodifiers", "--delay", "250"} + keys);
}

QImage screenImage() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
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
    void subtitlesShowHideAndSwitch();
    void droppedSubtitleFileShows();
    void snapshotsShowTheSubtitle();
    void audioTracksSwitch();
    void speedKeysAndRate();
    void frameSteps();
    void resumeAfterCloseAndHandOver();
    void shortClipStartsAtZero();

private:
    // Starts the player in `box` on `file` (the list's only entry); returns
    // its window once the desktop's controls say it plays, empty when not.
    QString startPlaying(PlayerSandbox& box, const QString& file);
    QString media(const char* name) const {
        return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
    }
    std::unique_ptr<SessionBus> m_bus;
    // Starts the player in `box` on the film, placed by the settings; returns
    // its window once the film shows (red), empty when it did not.
    QString startOnFilm(PlayerSandbox& box);
    QString m_film = QStringLiteral(VELUMO_TEST_MEDIA_DIR "/film_halves.mp4");
};

void FilmE2E::initTestCase() {
    QVERIFY(QFile::exists(m_film));
    QCOMPARE(screenRect().size(), QSize(1920, 1080));
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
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

QString FilmE2E::startPlaying(PlayerSandbox& box, const QString& file) {
    if (!box.isValid() ||
        !writeFile(box.folder() + "/velumo.ini",
                   "[form]\ntop=100\nleft=120\nheight=500\nwidth=900\n") ||
        !writeFile(box.folder() + "/listdata.txt", file.toUtf8() + "\r\n"))
        return {};
    box.start();
    if (!QTest::qWaitFor([] { return PlayerSandbox::playerWindows().size() == 1; }, kStartMs))
        return {};
    if (!QTest::qWaitFor([] { return playerctl({"status"}) == "Playing"; }, kStartMs))
        return {};
    return PlayerSandbox::playerWindows().first();
}

// The subtitle files beside a film: one shows at the start; 字幕 → オフ
// hides it; the menu's other tracks show their own texts.
void FilmE2E::subtitlesShowHideAndSwitch() {
    PlayerSandbox box;
    const QString window = startPlaying(box, media("film_sub.mp4"));
    QVERIFY(!window.isEmpty());
    // film_sub.srt (bottom) or film_sub.ja.srt (top) shows.
    int first = -1;
    QTRY_VERIFY_WITH_TIMEOUT((first = subtitleThird(window)) == 0 || first == 2, kStepMs);

    // Menu, 全画面, 字幕, into it: オフ.
    QVERIFY(pressKeys(window, {"Menu", "Down", "Down", "Right", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(subtitleThird(window), -1, kStepMs);
    QTest::qWait(1000);
    QCOMPARE(subtitleThird(window), -1);

    // The two tracks after オフ: one shows at the top, the other at the
    // bottom.
    QVERIFY(pressKeys(window, {"Menu", "Down", "Down", "Right", "Down", "Return"}));
    int second = -1;
    QTRY_VERIFY_WITH_TIMEOUT((second = subtitleThird(window)) == 0 || second == 2, kStepMs);
    QVERIFY(pressKeys(window, {"Menu", "Down", "Down", "Right", "Down", "Down", "Return"}));
    int third = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        ((third = subtitleThird(window)) == 0 || third == 2) && third != second, kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// A subtitle file dragged from another window and dropped on the video
// shows, and the list keeps its one entry.
void FilmE2E::droppedSubtitleFileShows() {
    PlayerSandbox box;
    const QString window = startPlaying(box, media("film_sub.mp4"));
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(subtitleThird(window) >= 0, kStepMs);
    QVERIFY(pressKeys(window, {"Menu", "Down", "Down", "Right", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(subtitleThird(window), -1, kStepMs);

    // A file manager's drag: a window of this test offers the file's URL.
    DragSource source(QUrl::fromLocalFile(media("film_drop.ass")));
    source.setGeometry(1500, 700, 200, 200);
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source, kStepMs));
    const QPoint target = videoCentreOf(PlayerSandbox::clientArea(window));
    QProcess drag;
    drag.start("sh", {"-c", QString("xdotool mousemove --sync 1600 800 mousedown 1 sleep 0.3 "
                                    "mousemove 1580 780 sleep 0.3 mousemove %1 %2 sleep 0.3 "
                                    "mousemove %3 %4 sleep 0.5 mouseup 1")
                                .arg(target.x() + 5)
                                .arg(target.y() + 5)
                                .arg(target.x())
                                .arg(target.y())});
    QTRY_VERIFY_WITH_TIMEOUT(drag.state() == QProcess::NotRunning, kStepMs);
    QCOMPARE(drag.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(subtitleThird(window), 1, kStepMs);
    source.close();
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    QCOMPARE(readFile(box.folder() + "/listdata.txt"), media("film_sub.mp4").toUtf8() + "\r\n");
}

// Which third of `picture` shows a subtitle, as subtitleThird() reads the
// screen.
int pictureSubtitleThird(const QImage& picture) {
    QList<int> counts{0, 0, 0};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 160)
                ++counts[std::min(2, y * 3 / std::max(1, picture.height()))];
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        if (counts.at(i) >= 20) {
            if (shown != -1)
                return -2;
            shown = i;
        }
    }
    return shown;
}

// A full-size snapshot (the main view) and a reduced one (the snapshot
// player) show the subtitle the main view shows.
void FilmE2E::snapshotsShowTheSubtitle() {
    // A copy with its subtitle files in a folder of its own, where the
    // snapshots' folders are made.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"film_sub.mp4", "film_sub.srt", "film_sub.ja.ass"})
        QVERIFY(QFile::copy(media(name), folder.filePath(QLatin1String(name))));
    PlayerSandbox box;
    const QString window = startPlaying(box, folder.filePath("film_sub.mp4"));
    QVERIFY(!window.isEmpty());
    int shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT((shown = subtitleThird(window)) == 0 || shown == 2, kStepMs);

    const QRect client = PlayerSandbox::clientArea(window);
    const QPoint snap(client.x() + 57 + 27, client.bottom() - 49 + 12);
    const struct {
        int button;
        const char* folder;
    } snapshots[] = {{1, "_GENSUN"}, {3, "_SNAP"}};
    // As the film starts, then with 字幕 → オフ.
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) {
            QVERIFY(pressKeys(window, {"Menu", "Down", "Down", "Right", "Return"}));
            QTRY_COMPARE_WITH_TIMEOUT(subtitleThird(window), -1, kStepMs);
            shown = -1;
        }
        for (const auto& snapshot : snapshots) {
            QVERIFY(
                xdotool({"mousemove", "--sync", QString::number(snap.x()),
                         QString::number(snap.y()), "click", QString::number(snapshot.button)}));
            QVERIFY(xdotool({"mousemove", "0", "0"}));
            const QDir saved(folder.filePath(QLatin1String(snapshot.folder)));
            QStringList pictures;
            QTRY_VERIFY_WITH_TIMEOUT(
                (pictures = saved.entryList({"*.jpg"}, QDir::Files, QDir::Time)).size() == round,
                kStepMs);
            QImage picture;
            QTRY_VERIFY_WITH_TIMEOUT(picture.load(saved.filePath(pictures.first())), kStepMs);
            QVERIFY2(pictureSubtitleThird(picture) == shown,
                     qPrintable(QString("%1, round %2: subtitle in third %3, the view: %4")
                                    .arg(snapshot.folder)
                                    .arg(round)
                                    .arg(pictureSubtitleThird(picture))
                                    .arg(shown)));
            // The message box that confirms the save.
            QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::activeWindow() != window, kStepMs);
            QVERIFY(xdotool({"key", "--clearmodifiers", "Return"}));
            QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::activeWindow() == window, kStepMs);
        }
    }
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// 音声 lists the two audio tracks; choosing the other one switches to it
// (the menu shows the player's choice) without moving the position or
// starting playback.
void FilmE2E::audioTracksSwitch() {
    PlayerSandbox box;
    const QString window = startPlaying(box, media("tracks.mkv"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(1000);
    QCOMPARE(playerctl({"pause"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Paused"), kStepMs);
    QTest::qWait(500);
    const double at = positionSeconds();
    QVERIFY(at > 0);

    // Menu, 全画面, 字幕, 音声, into it: the first track is the chosen one.
    const QStringList audioMenu{"Menu", "Down", "Down", "Down", "Right"};
    QVERIFY(pressKeys(window, audioMenu));
    QTest::qWait(500);
    const QImage firstChosen = screenImage();
    // The second track.
    QVERIFY(typeKeys({"Down", "Return"}));
    QTest::qWait(1000);
    QVERIFY(pressKeys(window, audioMenu));
    QTest::qWait(500);
    const QImage secondChosen = screenImage();
    QVERIFY(secondChosen != firstChosen);
    // Back to the first.
    QVERIFY(typeKeys({"Return"}));
    QTest::qWait(1000);
    QVERIFY(pressKeys(window, audioMenu));
    QTest::qWait(500);
    QVERIFY(screenImage() == firstChosen);
    QVERIFY(typeKeys({"Escape", "Escape"}));

    QVERIFY2(qAbs(positionSeconds() - at) < 0.05, qPrintable(playerctl({"position"})));
    QCOMPARE(playerctl({"status"}), QString("Paused"));
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// ] four times is 2x: about 20 s in 10 s; Backspace goes back to 1x; the
// desktop's Rate shows the speed and sets it.
void FilmE2E::speedKeysAndRate() {
    PlayerSandbox box;
    const QString window = startPlaying(box, m_film);
    QVERIFY(!window.isEmpty());
    QCOMPARE(rate(), 1.0);
    QVERIFY(pressKeys(window, {"bracketright", "bracketright", "bracketright", "bracketright"}));
    QTRY_COMPARE_WITH_TIMEOUT(rate(), 2.0, kStepMs);
    const double fast = pace(10000);
    QVERIFY2(fast > 1.6 && fast < 2.4, qPrintable(QString::number(fast)));

    QVERIFY(pressKey(window, "BackSpace"));
    QTRY_COMPARE_WITH_TIMEOUT(rate(), 1.0, kStepMs);
    QVERIFY(pressKey(window, "bracketleft"));
    QTRY_COMPARE_WITH_TIMEOUT(rate(), 0.75, kStepMs);
    // Set by the desktop's controls.
    QVERIFY(setRate(0.5));
    QTRY_COMPARE_WITH_TIMEOUT(rate(), 0.5, kStepMs);
    const double slow = pace(6000);
    QVERIFY2(slow > 0.3 && slow < 0.7, qPrintable(QString::number(slow)));
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// . shows the next frame and , the previous one, stopping playback.
void FilmE2E::frameSteps() {
    PlayerSandbox box;
    // Ten frames a second.
    const QString window = startPlaying(box, m_film);
    QVERIFY(!window.isEmpty());
    QTest::qWait(1000);
    QVERIFY(pressKey(window, "period"));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Paused"), kStepMs);
    QTest::qWait(500);
    const double at = positionSeconds();
    QVERIFY(at > 0);
    QVERIFY(pressKey(window, "period"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(positionSeconds() - (at + 0.1)) < 0.03, kStepMs);
    QVERIFY(pressKey(window, "comma"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(positionSeconds() - at) < 0.03, kStepMs);
    QTest::qWait(1000);
    QVERIFY(qAbs(positionSeconds() - at) < 0.03);
    QCOMPARE(playerctl({"status"}), QString("Paused"));
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// A 12-minute film left at 5 minutes starts there again after a close, and
// after a hand-over to a later start with the file.
void FilmE2E::resumeAfterCloseAndHandOver() {
    PlayerSandbox box;
    const QString film = media("film12.mp4");
    QString window = startPlaying(box, film);
    QVERIFY(!window.isEmpty());
    QCOMPARE(playerctl({"position", "300"}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() >= 300, kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);

    // Started again from the list.
    box.start();
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() >= 300, kStepMs);
    QVERIFY2(positionSeconds() < 310, qPrintable(playerctl({"position"})));

    // Moved on to 6 minutes, then handed over by a start with the file.
    QCOMPARE(playerctl({"position", "360"}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() >= 360, kStepMs);
    window = PlayerSandbox::playerWindows().first();
    box.start({film});
    QTRY_VERIFY_WITH_TIMEOUT(!PlayerSandbox::playerWindows().contains(window), kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() >= 360, kStepMs);
    QVERIFY2(positionSeconds() < 370, qPrintable(playerctl({"position"})));
    PlayerSandbox::closeWindow(PlayerSandbox::playerWindows().first());
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

// A 1-minute clip left half way starts at 0.
void FilmE2E::shortClipStartsAtZero() {
    PlayerSandbox box;
    const QString window = startPlaying(box, m_film);
    QVERIFY(!window.isEmpty());
    QCOMPARE(playerctl({"position", "40"}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() >= 40, kStepMs);
    PlayerSandbox::closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
    box.start();
    QTRY_COMPARE_WITH_TIMEOUT(PlayerSandbox::playerWindows().size(), 1, kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    const double at = positionSeconds();
    QVERIFY2(at >= 0 && at < 10, qPrintable(playerctl({"position"})));
    PlayerSandbox::closeWindow(PlayerSandbox::playerWindows().first());
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), kStartMs);
}

QTEST_MAIN(FilmE2E)
#include "tst_e2e_film.moc"
