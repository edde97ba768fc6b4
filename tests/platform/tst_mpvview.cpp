// MpvView, MpvRenderer and MpvBackend against real libmpv and the generated
// media. Built twice: on the X display (OpenGL and software rendering) and
// on Qt's offscreen platform (software rendering only; OpenGL cases skip).

#include "FakeMediaPlayer.h"
#include "LoadWait.h"
#include "platform/mpv/MpvBackend.h"
#include "platform/mpv/MpvPlayer.h"
#include "platform/mpv/MpvView.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <memory>
#include <vector>

using namespace velumo;
using velumo::test::loadAndWait;
using Api = MpvRenderer::Api;

// These tests drive an MpvPlayer through an MpvView's widget and read the picture back in one of
// three ways: grab(), renderFrame() at a chosen size, or a grab of the screen. A picture is judged
// by sampling a few pixels at fractional positions against loose colour thresholds. Most cases are
// data-driven, run once per render API, and skip their OpenGL rows when
// MpvRenderer::openGlUsable() is false. Views are created with new and never deleted directly; the
// test holds the view's widget in a unique_ptr or under a parent widget, and the order in which
// widgets and players go is itself under test.
Q_DECLARE_METATYPE(velumo::MpvRenderer::Api)

namespace {

// Builds the full path in the directory fixed at build time; the preprocessor joins the literal
// and "/". The name is read as Latin-1, not UTF-8.
QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

// Upper bound for every QTRY wait on a picture, a frame count or a seek signal in this file.
constexpr int kPictureTimeoutMs = 10000;
const QSize kViewSize(320, 240);

// Maps fractions to pixel coordinates and clamps them to the image. For example, width 320 with fx
// 0.5 gives x 160, and fx 1.0 gives 320, clamped to 319. A null image yields an invalid QColor,
// which every colour test below rejects.
QColor pixelAt(const QImage& image, double fx, double fy) {
    if (image.isNull())
        return QColor();
    const int x = qBound(0, int(fx * image.width()), image.width() - 1);
    const int y = qBound(0, int(fy * image.height()), image.height() - 1);
    return image.pixelColor(x, y);
}

QColor centreOf(IMediaView& view) {
    return pixelAt(view.grab(), 0.5, 0.5);
}

// The validity check matters: an invalid colour from a null grab must not pass as red or, below,
// as black.
bool isRed(const QColor& c) {
    return c.isValid() && c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool isBlack(const QColor& c) {
    return c.isValid() && c.red() < 30 && c.green() < 30 && c.blue() < 30;
}

// Compares only red, green and blue, each within the tolerance; alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Only OpenGL can be missing; software rows always run.
bool unavailable(Api api) {
    return api == Api::OpenGL && !MpvRenderer::openGlUsable();
}

// Adds only rows. The caller must first add the "api" column of type Api.
void addApiRows() {
    QTest::newRow("opengl") << Api::OpenGL;
    QTest::newRow("software") << Api::Software;
}

// Returns false if the window is not exposed within QTest's default wait; callers wrap this in
// QVERIFY so that case fails the test.
bool showAndExpose(QWidget& widget) {
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// The profile defaults to Main; hiddenPlayerRendersFrame asks for Snapshot.
MpvPlayer::Config configFor(Api api, PlayerProfile profile = PlayerProfile::Main) {
    MpvPlayer::Config config;
    config.renderApi = api;
    config.profile = profile;
    return config;
}

// testsrc: colour bars, crossed low by a rainbow band; the first frame is
// shown paused. An upside-down picture has the band high.
bool showsTestCard(const QImage& picture) {
    // Both samples must match. A black or null picture fails on bar.red() alone, because an
    // invalid colour reads as 0.
    const QColor bar = pixelAt(picture, 0.56, 0.25);
    const QColor band = pixelAt(picture, 0.5, 0.8);
    return bar.red() > 200 && bar.green() > 200 && bar.blue() < 80 && band.red() < 100 &&
           band.green() > 200;
}

// Share of sample points, away from edges, where two pictures agree (the
// renderers scale chroma differently).
double agreement(const QImage& a, const QImage& b) {
    // A size mismatch scores 0, so grabs taken at different device pixel ratios never pass. The
    // grid is 6 rows by 8 columns, 48 samples, with columns centred at 1/16, 3/16 … 15/16. For
    // example, 44 matches give 0.917 and pass the callers' 0.9 bar, while 43 give 0.896 and fail.
    if (a.size() != b.size())
        return 0.0;
    int samples = 0;
    int matching = 0;
    for (double fy : {0.1, 0.3, 0.5, 0.65, 0.8, 0.95}) {
        for (int column = 0; column < 8; ++column) {
            ++samples;
            const double fx = (column + 0.5) / 8.0;
            if (near(pixelAt(a, fx, fy), pixelAt(b, fx, fy), 64))
                ++matching;
        }
    }
    return double(matching) / samples;
}

// The OpenGL renderer's name, lower case; empty without OpenGL.
QByteArray glRendererName() {
    // Makes a throwaway context on an offscreen surface only to read GL_RENDERER. It returns empty
    // if the context cannot be created or made current, or if the string is null. The name is
    // lower-cased so the substring checks in backendDrawsCheapestWay match.
    if (!MpvRenderer::openGlUsable())
        return QByteArray();
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return QByteArray();
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray result = name ? QByteArray(name).toLower() : QByteArray();
    context.doneCurrent();
    return result;
}

// Counts the paint events of the widgets it filters.
class PaintCounter final : public QObject {
public:
    // Cumulative count; tests read it before and after a stretch and take the difference.
    int paints = 0;

protected:
    // Counts the paint event and still returns the base result, so the widget goes on painting
    // normally.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the screen shows where `widget` is, in device pixels.
QImage onScreen(const QWidget& widget) {
    // Window id 0 grabs the whole screen at the widget's global position, so the result is what is
    // actually visible there, not what the widget would paint. The conversion gives a fixed 32-bit
    // format for the pixel() reads in firstDifference.
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The position of the first pixel where the colours of `a` and `b` differ;
// (-1, -1) where they are alike.
QPoint firstDifference(const QImage& a, const QImage& b) {
    // A size mismatch reports (0, 0), never (-1, -1), so the caller treats it as a difference. The
    // 0xffffff mask ignores alpha, and the row-by-row scan returns the topmost, then leftmost,
    // differing pixel.
    if (a.size() != b.size())
        return QPoint(0, 0);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

} // namespace

// QtTest runs each private slot as a test case; a slot ending in _data supplies the rows for the
// slot of the same name, and initTestCase runs once before all of them.
class TestMpvView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void apiFollowsThePlatform();
    void blackWithoutMedia_data();
    void blackWithoutMedia();
    void showsPicture_data();
    void showsPicture();
    void pictureMatchesAcrossApis();
    void turnedPictureMatchesAcrossApis_data();
    void turnedPictureMatchesAcrossApis();
    void hiddenPlayerRendersFrame_data();
    void hiddenPlayerRendersFrame();
    void seekFrameDrawn_data();
    void seekFrameDrawn();
    void survivesMoveToAnotherWindow_data();
    void survivesMoveToAnotherWindow();
    void destroyOrder_data();
    void destroyOrder();
    void backendMakesBoundViews();
    void backendDrawsCheapestWay();
    void softwareTargetIsAligned_data();
    void softwareTargetIsAligned();
    void softwareFramesReachTheScreenDirectly();
};

void TestMpvView::initTestCase() {
    // libmpv needs the "C" numeric locale, and the QGuiApplication that QTEST_MAIN creates may
    // have set it from the environment. It has to be reset before any MpvPlayer is made.
    std::setlocale(LC_NUMERIC, "C");
    // Runtime registration of Api, alongside the compile-time declaration above.
    qRegisterMetaType<Api>();
}

// No config is passed, so the player picks its own API. The renderer and the view must agree with
// it: offscreen must be software, and X must offer usable OpenGL. Making the view also makes it
// the player's frame sink.
void TestMpvView::apiFollowsThePlatform() {
    MpvPlayer player(QStringLiteral("auto"));
    auto* view = new MpvView(player);
    std::unique_ptr<QWidget> widget(view->widget());
    QCOMPARE(view->renderApi(), MpvRenderer::openGlUsable() ? Api::OpenGL : Api::Software);
    QVERIFY(player.renderer());
    QCOMPARE(player.renderer()->api(), view->renderApi());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen"))
        QCOMPARE(view->renderApi(), Api::Software);
    if (platform == QLatin1String("xcb"))
        QVERIFY(MpvRenderer::openGlUsable());
    QCOMPARE(view->player(), &player);
    QVERIFY(player.frameSink());
}

void TestMpvView::blackWithoutMedia_data() {
    QTest::addColumn<Api>("api");
    addApiRows();
}

// Before show, grab() must already have the view's size in device pixels and be black;
// renderFrame() on a player with no media is black too. After the widget is exposed, both the
// centre and a point near a corner stay black.
void TestMpvView::blackWithoutMedia() {
    QFETCH(Api, api);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("black"), configFor(api));
    auto* view = new MpvView(player);
    std::unique_ptr<QWidget> widget(view->widget());
    widget->resize(kViewSize);
    QImage picture = view->grab();
    QCOMPARE(picture.size(), kViewSize * widget->devicePixelRatioF());
    QVERIFY(isBlack(pixelAt(picture, 0.5, 0.5)));
    // An off-screen frame of an unrelated size, taken from a player that has never loaded
    // anything.
    QVERIFY(isBlack(pixelAt(player.renderFrame(QSize(50, 40)), 0.5, 0.5)));

    QVERIFY(showAndExpose(*widget));
    picture = view->grab();
    QCOMPARE(picture.size(), kViewSize * widget->devicePixelRatioF());
    QVERIFY(isBlack(pixelAt(picture, 0.5, 0.5)));
    QVERIFY(isBlack(pixelAt(picture, 0.1, 0.9)));
}

void TestMpvView::showsPicture_data() {
    QTest::addColumn<Api>("api");
    QTest::addColumn<bool>("showFirst");
    QTest::newRow("opengl, shown before loading") << Api::OpenGL << true;
    QTest::newRow("opengl, loaded before shown") << Api::OpenGL << false;
    QTest::newRow("software, shown before loading") << Api::Software << true;
    QTest::newRow("software, loaded before shown") << Api::Software << false;
}

// Each API runs in both orders of showing the widget and loading red.mp4, a 320 x 240 all-red
// clip. Once the picture is red and opaque, the test resizes it, plays and clears it.
void TestMpvView::showsPicture() {
    QFETCH(Api, api);
    QFETCH(bool, showFirst);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("picture"), configFor(api));
    auto* view = new MpvView(player);
    std::unique_ptr<QWidget> widget(view->widget());
    QCOMPARE(view->renderApi(), api);
    widget->resize(kViewSize);
    // The spy is made before showing so the first drawn frames are counted.
    QSignalSpy frames(view, &IMediaView::frameDrawn);

    if (showFirst)
        QVERIFY(showAndExpose(*widget));
    QVERIFY(loadAndWait(player, media("red.mp4")));
    QCOMPARE(player.videoSize(), QSizeF(320, 240));
    if (!showFirst)
        QVERIFY(showAndExpose(*widget));

    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kPictureTimeoutMs);
    // Alpha 255 means the grab is opaque, not a transparent widget over a black background.
    QCOMPARE(view->grab().pixelColor(10, 10).alpha(), 255);

    // The picture follows the view's size.
    widget->resize(200, 150);
    QTRY_COMPARE_WITH_TIMEOUT(view->grab().size(), QSize(200, 150) * widget->devicePixelRatioF(),
                              kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);

    // Frames keep coming while playing.
    const int before = frames.count();
    player.play();
    // More than three new frames after play() shows frames keep arriving, not only the paused
    // first one.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > before + 3, kPictureTimeoutMs);

    player.clear();
    // clear() must bring the view back to black, as before any media was loaded.
    QTRY_VERIFY_WITH_TIMEOUT(isBlack(centreOf(*view)), kPictureTimeoutMs);
}

// Two players, one per API, load the same clip. Each must show the test card before the two grabs
// are compared, so an unfinished first frame is never scored.
void TestMpvView::pictureMatchesAcrossApis() {
    if (unavailable(Api::OpenGL))
        QSKIP("no OpenGL on this platform");

    MpvPlayer glPlayer(QStringLiteral("gl"), configFor(Api::OpenGL));
    auto* glView = new MpvView(glPlayer);
    std::unique_ptr<QWidget> glWidget(glView->widget());
    MpvPlayer swPlayer(QStringLiteral("sw"), configFor(Api::Software));
    auto* swView = new MpvView(swPlayer);
    std::unique_ptr<QWidget> swWidget(swView->widget());
    for (QWidget* widget : {glWidget.get(), swWidget.get()}) {
        widget->resize(kViewSize);
        QVERIFY(showAndExpose(*widget));
    }
    QVERIFY(loadAndWait(glPlayer, media("clip.mp4")));
    QVERIFY(loadAndWait(swPlayer, media("clip.mp4")));

    QTRY_VERIFY_WITH_TIMEOUT(showsTestCard(swView->grab()), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(showsTestCard(glView->grab()), kPictureTimeoutMs);
    // Fresh grabs are taken after both cards are confirmed; on failure the score is printed.
    const double agree = agreement(glView->grab(), swView->grab());
    QVERIFY2(agree >= 0.9, qPrintable(QString::number(agree)));
}

void TestMpvView::turnedPictureMatchesAcrossApis_data() {
    QTest::addColumn<QString>("file");
    // Where the stored top half (red) is shown, as fractions of the picture.
    QTest::addColumn<QPointF>("red");
    // The blue column is where the stored bottom half shows. For 90 the stored top ends up left of
    // centre, for 180 at the bottom, and for 270 on the right.
    QTest::addColumn<QPointF>("blue");
    QTest::newRow("90") << "odd_rot90.mp4" << QPointF(0.4, 0.5) << QPointF(0.6, 0.5);
    QTest::newRow("180") << "odd_rot180.mp4" << QPointF(0.5, 0.75) << QPointF(0.5, 0.25);
    QTest::newRow("270") << "odd_rot270.mp4" << QPointF(0.6, 0.5) << QPointF(0.4, 0.5);
}

void TestMpvView::turnedPictureMatchesAcrossApis() {
    // A video stored with a rotation: the software renderer turns it as
    // mpv's OpenGL renderer does, in a view and off screen alike, fitted
    // to the turned shape.
    QFETCH(QString, file);
    QFETCH(QPointF, red);
    QFETCH(QPointF, blue);
    // Checks the red point with isRed and requires the blue point to be strongly blue, with blue
    // above 200 and red below 80.
    const auto shows = [&](const QImage& picture) {
        return isRed(pixelAt(picture, red.x(), red.y())) &&
               pixelAt(picture, blue.x(), blue.y()).blue() > 200 &&
               pixelAt(picture, blue.x(), blue.y()).red() < 80;
    };
    const bool withGl = !unavailable(Api::OpenGL);
    std::vector<std::unique_ptr<MpvPlayer>> players;
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<MpvView*> views;
    // Software comes first, so views[0] and players[0] are always software and index 1 exists only
    // with OpenGL.
    for (Api api : {Api::Software, Api::OpenGL}) {
        if (api == Api::OpenGL && !withGl)
            continue;
        players.push_back(std::make_unique<MpvPlayer>(QStringLiteral("turned"), configFor(api)));
        views.push_back(new MpvView(*players.back()));
        widgets.emplace_back(views.back()->widget());
        widgets.back()->resize(kViewSize);
        QVERIFY(showAndExpose(*widgets.back()));
        QVERIFY(loadAndWait(*players.back(), QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + file));
    }
    // 500 x 320 matches neither the view nor the video, so off-screen fitting is checked at a
    // different shape.
    const QSize offscreen(500, 320);
    for (std::size_t i = 0; i < players.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(shows(views[i]->grab()), kPictureTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(shows(players[i]->renderFrame(offscreen)), kPictureTimeoutMs);
    }
    // Quarter turns: 240 x 320 fitted into 320 x 240 is 180 wide; bars
    // left and right.
    const QImage turnedView = views[0]->grab();
    // For 90 and 270 the side bars are 70 pixels wide, (320 - 180) / 2. x 0.1 is pixel 32 and lies
    // inside the left bar, and x 0.9 is pixel 288, at or past 250, inside the right bar. For 180
    // the 320 x 240 picture fills the view, so neither point is black.
    const bool quarter = file != QLatin1String("odd_rot180.mp4");
    QCOMPARE(isBlack(pixelAt(turnedView, 0.1, 0.5)), quarter);
    QCOMPARE(isBlack(pixelAt(turnedView, 0.9, 0.5)), quarter);
    if (withGl) {
        // Index 1 is OpenGL and index 0 is software, both in the view and off screen.
        const double inView = agreement(views[1]->grab(), views[0]->grab());
        QVERIFY2(inView >= 0.9, qPrintable(QString::number(inView)));
        const double offView =
            agreement(players[1]->renderFrame(offscreen), players[0]->renderFrame(offscreen));
        QVERIFY2(offView >= 0.9, qPrintable(QString::number(offView)));
    }
}

void TestMpvView::hiddenPlayerRendersFrame_data() {
    QTest::addColumn<Api>("api");
    QTest::addColumn<bool>("withHiddenView");
    QTest::newRow("opengl, no view") << Api::OpenGL << false;
    QTest::newRow("opengl, hidden view") << Api::OpenGL << true;
    QTest::newRow("software, no view") << Api::Software << false;
    QTest::newRow("software, hidden view") << Api::Software << true;
}

// A Snapshot player with no view, or with a view that is never shown, must still produce frames
// through renderFrame(). Those frames must then match a shown view of the same size and keep
// coming while the player plays to the end.
void TestMpvView::hiddenPlayerRendersFrame() {
    QFETCH(Api, api);
    QFETCH(bool, withHiddenView);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("hidden"), configFor(api, PlayerProfile::Snapshot));
    std::unique_ptr<QWidget> widget;
    if (withHiddenView) {
        widget.reset((new MpvView(player))->widget());
        // 450 x 320 differs from the 500 x 320 requested below, so the size check shows the frame
        // follows the requested size, not the hidden widget's.
        widget->resize(450, 320);
    }
    QVERIFY(loadAndWait(player, media("red.mp4")));
    const QSize size(500, 320);
    // 320 x 240 fitted into 500 x 320: 427 x 320 in the middle, bars left
    // and right.
    QTRY_VERIFY_WITH_TIMEOUT(isRed(pixelAt(player.renderFrame(size), 0.5, 0.5)), kPictureTimeoutMs);
    const QImage frame = player.renderFrame(size);
    QCOMPARE(frame.size(), size);
    // The bars are (500 - 427) / 2, about 36 pixels wide. x 10 and x 489 fall inside them, while
    // (50, 5) and (449, 314) lie just inside the picture's corners.
    QVERIFY(isBlack(frame.pixelColor(10, 160)));
    QVERIFY(isBlack(frame.pixelColor(489, 160)));
    QVERIFY(isRed(frame.pixelColor(50, 5)));
    QVERIFY(isRed(frame.pixelColor(449, 314)));

    // The same as a shown view of that size.
    MpvPlayer shown(QStringLiteral("shown"), configFor(api));
    auto* view = new MpvView(shown);
    std::unique_ptr<QWidget> shownWidget(view->widget());
    shownWidget->resize(size);
    QVERIFY(showAndExpose(*shownWidget));
    QVERIFY(loadAndWait(shown, media("clip.mp4")));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(showsTestCard(player.renderFrame(size)), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(showsTestCard(view->grab()), kPictureTimeoutMs);
    // At other ratios grab() is larger than renderFrame(size), so agreement() would return 0.
    if (shownWidget->devicePixelRatioF() == 1.0) {
        const double agree = agreement(player.renderFrame(size), view->grab());
        QVERIFY2(agree >= 0.9, qPrintable(QString::number(agree)));
    }

    // Frames go on (taken off screen) while the hidden player plays.
    QSignalSpy ended(&player, &IMediaPlayer::endOfFile);
    player.play();
    // Reaching endOfFile with no shown view proves playback advanced off screen.
    QVERIFY(ended.wait(kPictureTimeoutMs));
}

void TestMpvView::seekFrameDrawn_data() {
    QTest::addColumn<Api>("api");
    addApiRows();
}

// After a load, lastDrawnSeek() is 0, meaning no seek has been drawn. Each seek returns a serial,
// and the test waits until the last seekFrameDrawn signal carries it. The targets include a
// backwards seek to 0.5 s, and loading another file resets the value to 0.
void TestMpvView::seekFrameDrawn() {
    QFETCH(Api, api);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("seek drawn"), configFor(api));
    auto* view = new MpvView(player);
    std::unique_ptr<QWidget> widget(view->widget());
    widget->resize(kViewSize);
    QVERIFY(showAndExpose(*widget));
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QCOMPARE(view->lastDrawnSeek(), SeekSerial(0));

    QSignalSpy drawn(view, &IMediaView::seekFrameDrawn);
    for (double target : {1.0, 2.0, 0.5}) {
        const SeekSerial serial = player.seek(mediaTimeFromSeconds(target));
        // The software view reports from the event loop after its paint.
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty() &&
                                     drawn.last().at(0).value<SeekSerial>() == serial,
                                 kPictureTimeoutMs);
        QCOMPARE(view->lastDrawnSeek(), serial);
    }
    // A new file starts with no seek drawn.
    QVERIFY(loadAndWait(player, media("short.mp4")));
    QCOMPARE(view->lastDrawnSeek(), SeekSerial(0));
}

void TestMpvView::survivesMoveToAnotherWindow_data() {
    QTest::addColumn<Api>("api");
    addApiRows();
}

// The view starts as a child of one window and is moved, while showing a picture, into a second
// window before the first is destroyed. Picture, file and paused state must survive, and play()
// must still deliver frames.
void TestMpvView::survivesMoveToAnotherWindow() {
    QFETCH(Api, api);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("move"), configFor(api));
    auto first = std::make_unique<QWidget>();
    first->resize(kViewSize);
    auto* view = new MpvView(player, first.get());
    QWidget* widget = view->widget();
    widget->setGeometry(QRect(QPoint(0, 0), kViewSize));
    QVERIFY(showAndExpose(*first));
    QVERIFY(loadAndWait(player, media("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);

    QWidget second;
    second.resize(kViewSize);
    // The widget is moved before first.reset(); otherwise deleting the parent would delete it as a
    // child.
    widget->setParent(&second);
    widget->setGeometry(QRect(QPoint(0, 0), kViewSize));
    // setParent() hides a widget, so it must be shown again.
    widget->show();
    QVERIFY(showAndExpose(second));
    first.reset();

    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);
    QCOMPARE(player.fileName(), media("red.mp4"));
    QCOMPARE(player.state(), MediaState::Stopped);

    QSignalSpy frames(view, &IMediaView::frameDrawn);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 3, kPictureTimeoutMs);
}

void TestMpvView::destroyOrder_data() {
    QTest::addColumn<Api>("api");
    QTest::addColumn<bool>("playerFirst");
    QTest::newRow("opengl, player first") << Api::OpenGL << true;
    QTest::newRow("opengl, view first") << Api::OpenGL << false;
    QTest::newRow("software, player first") << Api::Software << true;
    QTest::newRow("software, view first") << Api::Software << false;
}

// Tears down a playing player and view in either order. With the player first, the view loses its
// player and goes black. With the view first, the player loses its frame sink and keeps playing a
// new file, its time passing 0.2 s within 5 s.
void TestMpvView::destroyOrder() {
    QFETCH(Api, api);
    QFETCH(bool, playerFirst);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    auto player = std::make_unique<MpvPlayer>(QStringLiteral("order"), configFor(api));
    auto* view = new MpvView(*player);
    std::unique_ptr<QWidget> widget(view->widget());
    widget->resize(kViewSize);
    QVERIFY(showAndExpose(*widget));
    QVERIFY(loadAndWait(*player, media("red.mp4")));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);

    if (playerFirst) {
        player.reset();
        QCOMPARE(view->player(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(centreOf(*view)), kPictureTimeoutMs);
        widget.reset();
        // Returns so the player-first row does not run the view-first steps.
        return;
    }
    widget.reset();
    QCOMPARE(player->frameSink(), nullptr);
    // The player goes on, its frames taken off screen.
    QVERIFY(loadAndWait(*player, media("clip.mp4")));
    QCOMPARE(player->videoSize(), QSizeF(320, 240));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > mediaTimeFromSeconds(0.2), 5000);
    player.reset();
}

// The back end builds an MpvPlayer with the given name and profile, and a view bound to it and
// parented to the given widget. It refuses a second view for the same player and any player not
// its own. Locals are destroyed in reverse order, so the player goes before parent and the view
// widget under it.
void TestMpvView::backendMakesBoundViews() {
    MpvBackend backend;
    QWidget parent;
    std::unique_ptr<IMediaPlayer> player =
        backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto* mpvPlayer = qobject_cast<MpvPlayer*>(player.get());
    QVERIFY(mpvPlayer);
    QCOMPARE(mpvPlayer->name(), QStringLiteral("MediaPlayer_main"));
    QCOMPARE(mpvPlayer->profile(), PlayerProfile::Main);

    IMediaView* view = backend.createView(*player, &parent);
    QVERIFY(view);
    QCOMPARE(view->widget()->parentWidget(), &parent);
    QCOMPARE(view->player(), player.get());

    // One view per player; only players of this back end.
    QCOMPARE(backend.createView(*player, &parent), nullptr);
    FakeMediaPlayer fake;
    QCOMPARE(backend.createView(fake, &parent), nullptr);

    parent.resize(kViewSize);
    view->widget()->setGeometry(QRect(QPoint(0, 0), kViewSize));
    QVERIFY(showAndExpose(parent));
    QVERIFY(loadAndWait(*player, media("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);
}

// The back end's own choice: OpenGL only where a GPU draws it; a software
// rasteriser (Xvfb's llvmpipe) costs more than mpv's software renderer.
void TestMpvView::backendDrawsCheapestWay() {
    const QByteArray renderer = glRendererName();
    const bool rasteriser = renderer.contains("llvmpipe") || renderer.contains("softpipe") ||
                            renderer.contains("swrast");
    // An empty name or a software rasteriser means Software; any other renderer name means OpenGL.
    const Api expected = renderer.isEmpty() || rasteriser ? Api::Software : Api::OpenGL;
    // On the X display an OpenGL renderer must be found, so the OpenGL branch is exercised there.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY2(!renderer.isEmpty(), "no OpenGL renderer on the X display");

    MpvBackend backend;
    QWidget parent;
    std::unique_ptr<IMediaPlayer> player =
        backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto* view = static_cast<MpvView*>(backend.createView(*player, &parent));
    QVERIFY(view);
    QVERIFY2(view->renderApi() == expected, renderer.constData());
    QCOMPARE(qobject_cast<MpvPlayer*>(player.get())->renderApi(), expected);

    // Same picture, fitted with black bars: 320x240 content in a wide view.
    parent.resize(480, 240);
    view->widget()->setGeometry(parent.rect());
    QVERIFY(showAndExpose(parent));
    QVERIFY(loadAndWait(*player, media("clip.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(showsTestCard(view->grab().copy(80, 0, 320, 240)), kPictureTimeoutMs);
    const QImage picture = view->grab();
    QVERIFY(isBlack(pixelAt(picture, 0.05, 0.5)));
    QVERIFY(isBlack(pixelAt(picture, 0.95, 0.5)));
    QCOMPARE(pixelAt(picture, 0.5, 0.5).alpha(), 255);
}

void TestMpvView::softwareTargetIsAligned_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("odd width") << QSize(321, 17);
    QTest::newRow("1080p") << QSize(1920, 1080);
}

// mpv's software renderer draws in place only into 64-byte aligned rows.
void TestMpvView::softwareTargetIsAligned() {
    QFETCH(QSize, size);
    // Row length must be a multiple of 64 and the data address 64-aligned. For width 321, 1284
    // bytes round up to 1344; for one pixel, 4 bytes round up to 64. The last pixel must read
    // opaque black, and a zero width yields a null image.
    QImage image = MpvFrame::softwareTarget(size);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.bytesPerLine() % 64, 0);
    QCOMPARE(reinterpret_cast<quintptr>(image.bits()) % 64, quintptr(0));
    QCOMPARE(image.pixel(size.width() - 1, size.height() - 1), qRgb(0, 0, 0));
    QVERIFY(MpvFrame::softwareTarget(QSize(0, 5)).isNull());
}

// On X11 the software view draws each frame once, into a native window the
// X server copies to from shared memory: no repaint of the widget per frame,
// and the screen shows, pixel for pixel, the frame rendered at the view's
// size.
void TestMpvView::softwareFramesReachTheScreenDirectly() {
    // Needs the X display for both the native window and the screen grab.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("no X display on this platform");

    MpvPlayer player(QStringLiteral("direct"), configFor(Api::Software));
    auto* view = new MpvView(player);
    std::unique_ptr<QWidget> widget(view->widget());
    widget->resize(kViewSize);
    PaintCounter counter;
    // The filter is installed before show(); paints are only compared as a difference taken after
    // loading.
    widget->installEventFilter(&counter);
    QVERIFY(showAndExpose(*widget));
    QSignalSpy frames(view, &IMediaView::frameDrawn);
    QVERIFY(loadAndWait(player, media("clip.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kPictureTimeoutMs);

    // Paused on the first frame: the screen shows what renderFrame() gives.
    const QImage rendered = player.renderFrame(view->pixelSize());
    QVERIFY(showsTestCard(rendered));
    QPoint differs;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (differs = firstDifference(onScreen(*widget), rendered)) == QPoint(-1, -1),
        qPrintable(QStringLiteral("differs at %1,%2").arg(differs.x()).arg(differs.y())),
        kPictureTimeoutMs);

    const int paintsBefore = counter.paints;
    const int framesBefore = frames.count();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > framesBefore + 10, kPictureTimeoutMs);
    player.stop();
    // At most two widget paints are allowed over more than ten drawn frames, so frames must not
    // each cause a repaint.
    QVERIFY2(counter.paints - paintsBefore <= 2,
             qPrintable(QStringLiteral("%1 paints for %2 frames")
                            .arg(counter.paints - paintsBefore)
                            .arg(frames.count() - framesBefore)));
}

QTEST_MAIN(TestMpvView)
#include "tst_mpvview.moc"
