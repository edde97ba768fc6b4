#include "PlayerProcess.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 20000;

// How the picture of an odd video must look on screen: red and blue halves
// (or all red), and the shape of the picture.
enum class Layout { Solid, RedTop, RedBottom, RedLeft, RedRight };

struct OddVideo {
    const char* file;
    // Width over height of the picture as shown.
    double aspect;
    Layout layout;
};

// The media of make_media.sh: stored red above blue (the tiny ones all red).
// A rotation in the file turns the picture as mpv's OpenGL output shows it
// (ffmpeg shows them the same way).
const OddVideo kOddVideos[] = {
    {"odd_rot90.mp4", 3.0 / 4.0, Layout::RedLeft},
    {"odd_rot180.mp4", 4.0 / 3.0, Layout::RedBottom},
    {"odd_rot270.mp4", 3.0 / 4.0, Layout::RedRight},
    {"odd_anamorphic.mp4", 16.0 / 9.0, Layout::RedTop},
    {"odd_1x1.webm", 1.0, Layout::Solid},
    {"odd_7x5.webm", 7.0 / 5.0, Layout::Solid},
    {"odd_4096x2160.mp4", 4096.0 / 2160.0, Layout::RedTop},
    {"odd_cropped.mp4", 4.0 / 3.0, Layout::RedTop},
    {"odd_hdr.mp4", 4.0 / 3.0, Layout::RedTop},
};

// The drawing paths the program chooses between, and the Mesa settings
// that make it choose each: a software rasteriser (views draw through mpv's
// software renderer) or a renderer that names no software rasteriser
// (views draw through OpenGL).
struct DrawingPath {
    const char* name;
    const char* variable;
    const char* value;
    // What the program logs when it has chosen this path.
    const char* logged;
};
const DrawingPath kPaths[] = {
    {"software", "LIBGL_ALWAYS_SOFTWARE", "1", "views use mpv's software renderer"},
    {"opengl", "force_gl_renderer", "Velumo test GPU", "views use OpenGL"},
};

QString xdotoolOutput(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QImage screenArea(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage();
}

bool moveTo(QPoint p) {
    const bool moved = xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(100);
    return moved;
}

// Moves the pointer to `p` and a pixel on, so that the widget under it
// sees the pointer move inside it.
bool hover(QPoint p) {
    return moveTo(p) && moveTo(p + QPoint(1, 1));
}

bool clickAt(QPoint p, int button) {
    return moveTo(p) && xdotool({"click", QString::number(button)});
}

// Areas of the main window's client area: the main
// view fills the part left of the 7 wide splitter handle and the 200 wide
// file panel, above the 50 high control strip; the list preview is the
// bottom of the file panel, 0.5625 times its width high (a row less here,
// to keep the list's edge out).
QRect mainViewArea(const QRect& client) {
    return {client.x(), client.y(), client.width() - 207, client.height() - 50};
}
QRect listPreviewArea(const QRect& client) {
    const int height = static_cast<int>(std::nearbyint(200 * 0.5625)) - 1;
    return {client.right() - 199, client.bottom() + 1 - height, 200, height};
}
// Buttons of the control strip: Snap at 57..111 in its top row, View
// beside the step box in its bottom row; the position bar 237 from the
// left, 372 wide, in the strip's bottom 22 rows.
QPoint snapButton(const QRect& client) {
    return {client.x() + 57 + 27, client.bottom() - 49 + 12};
}
QPoint viewButton(const QRect& client) {
    return {client.x() + 57 + 55 + 27, client.bottom() - 24 + 12};
}
QPoint positionBar(const QRect& client) {
    return {client.x() + 237 + 186, client.bottom() - 10};
}
// The first row of the playlist, under the 25 high Now/Up/Down row.
QPoint firstListRow(const QRect& client) {
    return {client.right() - 100, client.y() + 25 + 9};
}

bool isReddish(QRgb p) {
    return qRed(p) >= 100 && qRed(p) - std::max(qGreen(p), qBlue(p)) >= 60;
}
bool isBluish(QRgb p) {
    return qBlue(p) >= 80 && qBlue(p) - std::max(qRed(p), qGreen(p)) >= 50;
}
bool isGreenish(QRgb p) {
    return qGreen(p) >= 80 && qGreen(p) - std::max(qRed(p), qBlue(p)) >= 50;
}

QString colourText(QRgb p) {
    return QString("(%1,%2,%3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
}

// Why `image` does not show `odd` as expected; empty when it does. The
// picture is where red or blue is, black bars around it.
QString mismatch(const QImage& image, const OddVideo& odd) {
    if (image.isNull())
        return "no image";
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int left = img.width(), top = img.height(), right = -1, bottom = -1, green = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (isGreenish(row[x]))
                ++green;
            if (!isReddish(row[x]) && !isBluish(row[x]))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return QString("no picture in %1x%2").arg(img.width()).arg(img.height());
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    const QString where = QString(" (picture %1x%2 at %3,%4 in %5x%6)")
                              .arg(box.width())
                              .arg(box.height())
                              .arg(box.x())
                              .arg(box.y())
                              .arg(img.width())
                              .arg(img.height());
    if (green > 0)
        return QString("%1 green pixels: the crop shows").arg(green) + where;
    const double wanted = box.height() * odd.aspect;
    if (std::abs(box.width() - wanted) > std::max(3.0, 0.06 * std::max(wanted, 1.0 * box.width())))
        return QString("not %1 wide for its height").arg(odd.aspect) + where;
    const auto at = [&](double fx, double fy) {
        return img.pixel(box.left() + static_cast<int>(fx * (box.width() - 1)),
                         box.top() + static_cast<int>(fy * (box.height() - 1)));
    };
    bool ok = false;
    switch (odd.layout) {
    case Layout::Solid:
        ok = isReddish(at(0.5, 0.5)) && isReddish(at(0.2, 0.2)) && isReddish(at(0.8, 0.8));
        break;
    case Layout::RedTop:
        ok = isReddish(at(0.5, 0.25)) && isBluish(at(0.5, 0.75));
        break;
    case Layout::RedBottom:
        ok = isBluish(at(0.5, 0.25)) && isReddish(at(0.5, 0.75));
        break;
    case Layout::RedLeft:
        ok = isReddish(at(0.25, 0.5)) && isBluish(at(0.75, 0.5));
        break;
    case Layout::RedRight:
        ok = isBluish(at(0.25, 0.5)) && isReddish(at(0.75, 0.5));
        break;
    }
    if (!ok)
        return QString("turned the wrong way: top %1 bottom %2 left %3 right %4")
                   .arg(colourText(at(0.5, 0.25)), colourText(at(0.5, 0.75)),
                        colourText(at(0.25, 0.5)), colourText(at(0.75, 0.5))) +
               where;
    return {};
}

// `why` said of `what`; empty when `why` is.
QString about(const QString& what, const QString& why) {
    return why.isEmpty() ? QString() : what + ": " + why;
}

// The JPEG files in `folder`.
QStringList pictures(const QString& folder) {
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({"*.jpg"}, QDir::Files))
        paths << folder + '/' + name;
    return paths;
}

} // namespace

// Rotated, anamorphic, odd-sized, cropped and HDR-tagged videos in the real
// program, on each drawing path it can choose: the program keeps running,
// and the main view, both snapshots, the list preview and the seek preview
// in the view window show each the right way up and in its shape.
class OddVideoE2E : public QObject {
    Q_OBJECT
private slots:
    void init();
    void playsSnapshotsAndPreviews_data();
    void playsSnapshotsAndPreviews();

private:
    // Polls `check` (empty when satisfied) until it holds or `ms` pass;
    // fails at once when the player process has ended.
    bool waitFor(const std::function<QString()>& check, int ms, QString& why);

    QProcess* m_player = nullptr;
};

void OddVideoE2E::init() {
    m_player = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

bool OddVideoE2E::waitFor(const std::function<QString()>& check, int ms, QString& why) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        why = check();
        if (why.isEmpty())
            return true;
        if (m_player && m_player->state() == QProcess::NotRunning) {
            why = QString("the player ended (%1, status %2) while waiting: %3")
                      .arg(m_player->exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
                      .arg(m_player->exitCode())
                      .arg(why);
            return false;
        }
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
}

void OddVideoE2E::playsSnapshotsAndPreviews_data() {
    QTest::addColumn<int>("pathIndex");
    QTest::addColumn<int>("videoIndex");
    for (int p = 0; p < int(std::size(kPaths)); ++p)
        for (int v = 0; v < int(std::size(kOddVideos)); ++v)
            QTest::addRow("%s %s", kPaths[p].name, kOddVideos[v].file) << p << v;
}

void OddVideoE2E::playsSnapshotsAndPreviews() {
    QFETCH(int, pathIndex);
    QFETCH(int, videoIndex);
    const DrawingPath& path = kPaths[pathIndex];
    const OddVideo& odd = kOddVideos[videoIndex];
    QString why;

    // A copy in a folder of its own, where the snapshots' folders are made.
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const QString file = media.filePath(odd.file);
    QVERIFY(QFile::copy(QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + odd.file, file));

    PlayerSandbox box;
    QVERIFY(box.isValid());
    QProcessEnvironment env;
    env.insert(path.variable, path.value);
    env.insert("QT_LOGGING_RULES", "velumo.mpv.info=true");
    const QString log = box.folder() + "/stderr.txt";
    env.insert("ODD_VIDEO_LOG", log);
    m_player =
        box.startThrough({"sh", "-c", "exec \"$0\" \"$@\" 2>\"$ODD_VIDEO_LOG\""}, {file}, env);
    QVERIFY(m_player->state() == QProcess::Running);

    // The drawing path the program chose.
    QVERIFY2(waitFor(
                 [&] {
                     return readFile(log).contains("OpenGL renderer") ? QString()
                                                                      : QString("nothing logged");
                 },
                 kStartMs, why),
             qPrintable(why));
    if (!readFile(log).contains(path.logged))
        QSKIP(qPrintable(QString("this display cannot be made to draw the %1 way").arg(path.name)));

    QVERIFY2(waitFor(
                 [] {
                     return PlayerSandbox::playerWindows().size() == 1 ? QString()
                                                                       : QString("no window");
                 },
                 kStartMs, why),
             qPrintable(why));
    const QString window = PlayerSandbox::playerWindows().first();
    QRect client;
    QVERIFY2(
        waitFor(
            [&] {
                client = PlayerSandbox::clientArea(window);
                return client.width() > 500 && client.height() > 300
                           ? QString()
                           : QString("laid out as %1x%2").arg(client.width()).arg(client.height());
            },
            kStartMs, why),
        qPrintable(why));

    // The main view.
    QVERIFY2(
        waitFor([&] { return about("main view", mismatch(screenArea(mainViewArea(client)), odd)); },
                kStartMs, why),
        qPrintable(why));

    // Snap, left button: a full-size snapshot of the main view; right
    // button: a reduced one by the snapshot player. Each is confirmed by a
    // message box, closed with Return.
    const struct {
        int button;
        const char* folder;
    } snapshots[] = {{1, "_GENSUN"}, {3, "_SNAP"}};
    for (const auto& snapshot : snapshots) {
        const QString folder = media.filePath(snapshot.folder);
        QVERIFY(clickAt(snapButton(client), snapshot.button));
        QVERIFY2(
            waitFor(
                [&] {
                    const QStringList saved = pictures(folder);
                    if (saved.size() != 1)
                        return QString("%1: %2 pictures").arg(snapshot.folder).arg(saved.size());
                    return about(snapshot.folder, mismatch(QImage(saved.first()), odd));
                },
                kStepMs, why),
            qPrintable(why));
        QVERIFY2(waitFor(
                     [&] {
                         return PlayerSandbox::activeWindow() != window ? QString()
                                                                        : QString("no message box");
                     },
                     kStepMs, why),
                 qPrintable(why));
        QVERIFY(xdotool({"key", "--clearmodifiers", "Return"}));
        QVERIFY2(waitFor(
                     [&] {
                         return PlayerSandbox::activeWindow() == window ? QString()
                                                                        : QString("box still open");
                     },
                     kStepMs, why),
                 qPrintable(why));
    }

    // The list preview: the pointer over the playlist's entry.
    QVERIFY(hover(firstListRow(client)));
    QVERIFY2(waitFor(
                 [&] {
                     return about("list preview",
                                  mismatch(screenArea(listPreviewArea(client)), odd));
                 },
                 kStepMs, why),
             qPrintable(why));
    QVERIFY(moveTo(mainViewArea(client).center()));

    // The seek preview: the view window opened by View, moved clear of the
    // main window, shows the sought frame while the pointer is over the
    // position bar.
    QVERIFY(clickAt(viewButton(client), 1));
    QString viewWindow;
    QVERIFY2(waitFor(
                 [&] {
                     viewWindow = xdotoolOutput({"search", "--onlyvisible", "--name",
                                                 QString::fromUtf8("^Velumo ビューパネル")})
                                      .section('\n', 0, 0);
                     return viewWindow.isEmpty() ? QString("no view window") : QString();
                 },
                 kStepMs, why),
             qPrintable(why));
    QVERIFY(xdotool({"windowmove", "--sync", viewWindow, "1300", "600"}));
    QVERIFY(hover(positionBar(client)));
    QVERIFY2(waitFor(
                 [&] {
                     return about("seek preview",
                                  mismatch(screenArea(PlayerSandbox::clientArea(viewWindow)), odd));
                 },
                 kStepMs, why),
             qPrintable(why));
    QVERIFY(moveTo(mainViewArea(client).center()));

    // Still the same player, closing as it should.
    QCOMPARE(m_player->state(), QProcess::Running);
    PlayerSandbox::closeWindow(window);
    QVERIFY(m_player->waitForFinished(kStartMs));
    QCOMPARE(m_player->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_player->exitCode(), 0);
    m_player = nullptr;
}

QTEST_MAIN(OddVideoE2E)
#include "tst_e2e_oddvideo.moc"
