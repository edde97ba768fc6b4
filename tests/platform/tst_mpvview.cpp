// MpvView (and MpvBackend) against real libmpv and the generated media.
// Built twice: on the X display (OpenGL and software rendering) and on Qt's
// offscreen platform (software rendering only; OpenGL cases skip).

#include "FakeMediaPlayer.h"
#include "MpvBackend.h"
#include "MpvPlayer.h"
#include "MpvView.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <memory>

using namespace velumo;
using RenderApi = MpvView::RenderApi;

Q_DECLARE_METATYPE(velumo::MpvView::RenderApi)

namespace {

QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

constexpr int kPictureTimeoutMs = 10000;
const QSize kViewSize(320, 240);

QColor pixelAt(const QImage& image, double fx, double fy) {
    if (image.isNull())
        return QColor();
    const int x = qBound(0, int(fx * image.width()), image.width() - 1);
    const int y = qBound(0, int(fy * image.height()), image.height() - 1);
    return image.pixelColor(x, y);
}

QColor centreOf(MpvView& view) {
    return pixelAt(view.grabPicture(), 0.5, 0.5);
}

bool isRed(const QColor& c) {
    return c.isValid() && c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool isBlack(const QColor& c) {
    return c.isValid() && c.red() < 30 && c.green() < 30 && c.blue() < 30;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

bool unavailable(RenderApi api) {
    return api == RenderApi::OpenGL && !MpvView::openGlUsable();
}

void addApiRows(const char* suffix = "") {
    QTest::newRow(qPrintable(QStringLiteral("opengl%1").arg(suffix))) << RenderApi::OpenGL;
    QTest::newRow(qPrintable(QStringLiteral("software%1").arg(suffix))) << RenderApi::Software;
}

bool showAndExpose(QWidget& widget) {
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace

class TestMpvView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void autoPicksThePlatformsApi();
    void blackWithoutMedia_data();
    void blackWithoutMedia();
    void showsPicture_data();
    void showsPicture();
    void pictureMatchesAcrossApis();
    void survivesMoveToAnotherWindow_data();
    void survivesMoveToAnotherWindow();
    void destroyOrder_data();
    void destroyOrder();
    void backendMakesBoundViews();
};

void TestMpvView::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    qRegisterMetaType<RenderApi>();
}

void TestMpvView::autoPicksThePlatformsApi() {
    MpvPlayer player(QStringLiteral("auto"));
    MpvView view(player);
    QVERIFY(view.renderApi() != RenderApi::Auto);
    QCOMPARE(view.renderApi(), MpvView::openGlUsable() ? RenderApi::OpenGL : RenderApi::Software);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen"))
        QCOMPARE(view.renderApi(), RenderApi::Software);
    if (platform == QLatin1String("xcb"))
        QVERIFY(MpvView::openGlUsable());
    QCOMPARE(view.player(), &player);
    QCOMPARE(player.view(), &view);
}

void TestMpvView::blackWithoutMedia_data() {
    QTest::addColumn<RenderApi>("api");
    addApiRows();
}

void TestMpvView::blackWithoutMedia() {
    QFETCH(RenderApi, api);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("black"));
    MpvView view(player, nullptr, api);
    view.resize(kViewSize);
    // Never shown: nothing to draw with yet, still a black picture.
    QImage picture = view.grabPicture();
    QCOMPARE(picture.size(), kViewSize * view.devicePixelRatioF());
    QVERIFY(isBlack(pixelAt(picture, 0.5, 0.5)));

    QVERIFY(showAndExpose(view));
    QTest::qWait(100);
    picture = view.grabPicture();
    QCOMPARE(picture.size(), kViewSize * view.devicePixelRatioF());
    QVERIFY(isBlack(pixelAt(picture, 0.5, 0.5)));
    QVERIFY(isBlack(pixelAt(picture, 0.1, 0.9)));
}

void TestMpvView::showsPicture_data() {
    QTest::addColumn<RenderApi>("api");
    QTest::addColumn<bool>("showFirst");
    QTest::newRow("opengl, shown before loading") << RenderApi::OpenGL << true;
    QTest::newRow("opengl, loaded before shown") << RenderApi::OpenGL << false;
    QTest::newRow("software, shown before loading") << RenderApi::Software << true;
    QTest::newRow("software, loaded before shown") << RenderApi::Software << false;
}

void TestMpvView::showsPicture() {
    QFETCH(RenderApi, api);
    QFETCH(bool, showFirst);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("picture"));
    MpvView view(player, nullptr, api);
    QCOMPARE(view.renderApi(), api);
    view.resize(kViewSize);
    QSignalSpy frames(&view, &MpvView::frameDrawn);

    if (showFirst)
        QVERIFY(showAndExpose(view));
    QVERIFY(player.load(media("red.mp4")));
    QCOMPARE(player.videoSize(), QSizeF(320, 240));
    if (!showFirst)
        QVERIFY(showAndExpose(view));

    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(view)), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, kPictureTimeoutMs);
    QCOMPARE(view.grabPicture().pixelColor(10, 10).alpha(), 255);
    QVERIFY(view.hasRenderContext());

    // The picture follows the view's size.
    view.resize(200, 150);
    QTRY_COMPARE_WITH_TIMEOUT(view.grabPicture().size(), QSize(200, 150) * view.devicePixelRatioF(),
                              kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(view)), kPictureTimeoutMs);

    // Frames keep coming while playing.
    const int before = frames.count();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > before + 3, kPictureTimeoutMs);

    player.clear();
    QTRY_VERIFY_WITH_TIMEOUT(isBlack(centreOf(view)), kPictureTimeoutMs);
    view.resize(kViewSize);
    QTest::qWait(100);
    QVERIFY(isBlack(centreOf(view)));
}

void TestMpvView::pictureMatchesAcrossApis() {
    if (unavailable(RenderApi::OpenGL))
        QSKIP("no OpenGL on this platform");

    MpvPlayer glPlayer(QStringLiteral("gl"));
    MpvView glView(glPlayer, nullptr, RenderApi::OpenGL);
    MpvPlayer swPlayer(QStringLiteral("sw"));
    MpvView swView(swPlayer, nullptr, RenderApi::Software);
    for (MpvView* view : {&glView, &swView}) {
        view->resize(kViewSize);
        QVERIFY(showAndExpose(*view));
    }
    QVERIFY(glPlayer.load(media("clip.mp4")));
    QVERIFY(swPlayer.load(media("clip.mp4")));

    // testsrc: colour bars, crossed low by a rainbow band; the first frame
    // is shown paused. An upside-down picture has the band high.
    const auto shown = [](MpvView& view) {
        const QImage picture = view.grabPicture();
        const QColor bar = pixelAt(picture, 0.56, 0.25);
        const QColor band = pixelAt(picture, 0.5, 0.8);
        return bar.red() > 200 && bar.green() > 200 && bar.blue() < 80 && band.red() < 100 &&
               band.green() > 200;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(swView), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shown(glView), kPictureTimeoutMs);

    // The two renderers scale chroma differently; compare bar and band
    // centres, away from edges.
    const QImage gl = glView.grabPicture();
    const QImage sw = swView.grabPicture();
    QCOMPARE(gl.size(), sw.size());
    int samples = 0;
    int matching = 0;
    for (double fy : {0.1, 0.3, 0.5, 0.65, 0.8, 0.95}) {
        for (int column = 0; column < 8; ++column) {
            ++samples;
            const double fx = (column + 0.5) / 8.0;
            if (near(pixelAt(gl, fx, fy), pixelAt(sw, fx, fy), 64))
                ++matching;
        }
    }
    QVERIFY2(matching * 10 >= samples * 9,
             qPrintable(QStringLiteral("%1 of %2 samples match").arg(matching).arg(samples)));
}

void TestMpvView::survivesMoveToAnotherWindow_data() {
    QTest::addColumn<RenderApi>("api");
    addApiRows();
}

void TestMpvView::survivesMoveToAnotherWindow() {
    QFETCH(RenderApi, api);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    MpvPlayer player(QStringLiteral("move"));
    auto first = std::make_unique<QWidget>();
    first->resize(kViewSize);
    auto* view = new MpvView(player, first.get(), api);
    view->setGeometry(QRect(QPoint(0, 0), kViewSize));
    QVERIFY(showAndExpose(*first));
    QVERIFY(player.load(media("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);

    QWidget second;
    second.resize(kViewSize);
    view->setParent(&second);
    view->setGeometry(QRect(QPoint(0, 0), kViewSize));
    view->show();
    QVERIFY(showAndExpose(second));
    first.reset();

    QTRY_VERIFY_WITH_TIMEOUT(view->hasRenderContext(), kPictureTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);
    QCOMPARE(player.fileName(), media("red.mp4"));
    QCOMPARE(player.state(), MediaState::Stopped);

    QSignalSpy frames(view, &MpvView::frameDrawn);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 3, kPictureTimeoutMs);
}

void TestMpvView::destroyOrder_data() {
    QTest::addColumn<RenderApi>("api");
    QTest::addColumn<bool>("playerFirst");
    QTest::newRow("opengl, player first") << RenderApi::OpenGL << true;
    QTest::newRow("opengl, view first") << RenderApi::OpenGL << false;
    QTest::newRow("software, player first") << RenderApi::Software << true;
    QTest::newRow("software, view first") << RenderApi::Software << false;
}

void TestMpvView::destroyOrder() {
    QFETCH(RenderApi, api);
    QFETCH(bool, playerFirst);
    if (unavailable(api))
        QSKIP("no OpenGL on this platform");

    auto player = std::make_unique<MpvPlayer>(QStringLiteral("order"));
    auto view = std::make_unique<MpvView>(*player, nullptr, api);
    view->resize(kViewSize);
    QVERIFY(showAndExpose(*view));
    QVERIFY(player->load(media("red.mp4")));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);

    if (playerFirst) {
        player.reset();
        QCOMPARE(view->player(), nullptr);
        QVERIFY(!view->hasRenderContext());
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(centreOf(*view)), kPictureTimeoutMs);
        view.reset();
        return;
    }
    view.reset();
    QCOMPARE(player->view(), nullptr);
    // The player goes on without a picture.
    QVERIFY(player->load(media("clip.mp4")));
    QCOMPARE(player->videoSize(), QSizeF(320, 240));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > mediaTimeFromSeconds(0.2), 5000);
    player.reset();
}

void TestMpvView::backendMakesBoundViews() {
    MpvBackend backend;
    QWidget parent;
    std::unique_ptr<IMediaPlayer> player = backend.createPlayer(QStringLiteral("MediaPlayer_main"));
    auto* mpvPlayer = dynamic_cast<MpvPlayer*>(player.get());
    QVERIFY(mpvPlayer);
    QCOMPARE(mpvPlayer->name(), QStringLiteral("MediaPlayer_main"));

    QWidget* widget = backend.createView(*player, &parent);
    auto* view = qobject_cast<MpvView*>(widget);
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), &parent);
    QCOMPARE(view->player(), mpvPlayer);
    QCOMPARE(mpvPlayer->view(), view);

    // One view per player; only players of this back end.
    QCOMPARE(backend.createView(*player, &parent), nullptr);
    FakeMediaPlayer fake;
    QCOMPARE(backend.createView(fake, &parent), nullptr);

    parent.resize(kViewSize);
    view->setGeometry(QRect(QPoint(0, 0), kViewSize));
    QVERIFY(showAndExpose(parent));
    QVERIFY(player->load(media("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(centreOf(*view)), kPictureTimeoutMs);
}

QTEST_MAIN(TestMpvView)
#include "tst_mpvview.moc"
