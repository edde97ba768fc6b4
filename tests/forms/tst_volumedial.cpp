#include "forms/Widgets.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

using namespace velumo;

namespace {

// Distance between two colours, channel by channel.
int colourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// The dial's pixel at screen angle `degrees` (clockwise from the right),
// `radius` pixels from its centre.
QColor pixelAt(const QImage& image, double degrees, double radius) {
    const double r = degrees * std::numbers::pi / 180.0;
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    const QPointF p = centre + QPointF(radius * std::cos(r), radius * std::sin(r));
    return image.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestVolumeDial : public QObject {
    Q_OBJECT

private slots:
    void rotationIsVisibleBetweenTheEndMarks_data();
    void rotationIsVisibleBetweenTheEndMarks();
    void hoverLook();
    void reportsOnlyWhatHappensOverTheDial();
    void wheelReportsTheTurn_data();
    void wheelReportsTheTurn();
};

void TestVolumeDial::rotationIsVisibleBetweenTheEndMarks_data() {
    QTest::addColumn<float>("rotation");
    QTest::addColumn<double>("notch"); // screen angle the notch's edge points at
    QTest::newRow("minimum: lower left") << 0.0f << 135.0;
    QTest::newRow("half: straight up") << 135.0f << 270.0;
    QTest::newRow("maximum: lower right") << 270.0f << 45.0;
}

void TestVolumeDial::rotationIsVisibleBetweenTheEndMarks() {
    QFETCH(float, rotation);
    QFETCH(double, notch);
    VolumeDial dial;
    dial.setRotation(rotation);
    const QImage image = dial.grab().toImage();
    const QColor fill = QColor::fromRgba(VolumeDial::kFill);
    // Inside the notch (just before its edge, counter-clockwise) the dial is
    // not filled; everywhere else on the same circle it is.
    QVERIFY(colourDistance(pixelAt(image, notch - 4.5, 18), fill) > 30);
    for (double off : {15.0, 45.0, 90.0, 180.0, 270.0, 340.0})
        QVERIFY2(colourDistance(pixelAt(image, notch + off, 18), fill) < 6,
                 qPrintable(QString::number(off)));
}

void TestVolumeDial::hoverLook() {
    VolumeDial dial;
    const QColor gold = QColor::fromRgba(VolumeDial::kHoverCentre);
    const QColor fill = QColor::fromRgba(VolumeDial::kFill);
    QEnterEvent enter(QPointF(25, 25), QPointF(25, 25), QPointF(25, 25));
    QApplication::sendEvent(&dial, &enter);
    QImage image = dial.grab().toImage();
    QVERIFY(colourDistance(image.pixelColor(25, 25), gold) < 12);
    QVERIFY(colourDistance(pixelAt(image, 270, 24), fill) < 30);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&dial, &leave);
    image = dial.grab().toImage();
    QVERIFY(colourDistance(image.pixelColor(25, 25), fill) < 6);
}

void TestVolumeDial::reportsOnlyWhatHappensOverTheDial() {
    QWidget panel;
    panel.resize(50, 50);
    auto* dial = new VolumeDial(&panel);
    auto* mark = new CircleMark(Qt::white, &panel);
    mark->move(3, 44);
    // The end marks do not take the pointer from the dial.
    QCOMPARE(panel.childAt(4, 45), dial);

    QSignalSpy pressed(dial, &VolumeDial::pressed);
    QSignalSpy moved(dial, &VolumeDial::moved);
    QSignalSpy released(dial, &VolumeDial::released);
    sendMouse(dial, QEvent::MouseButtonPress, {25, 5}, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    QCOMPARE(pressed.at(0).at(1).toPointF(), QPointF(0, -20));

    // Qt keeps sending the held button's moves and its release to the dial
    // even away from it: these do not count.
    sendMouse(dial, QEvent::MouseMove, {60, 10}, Qt::NoButton, Qt::LeftButton);
    sendMouse(dial, QEvent::MouseButtonRelease, {70, 70}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(released.count(), 0);
    // Over the dial, with or without a button held.
    sendMouse(dial, QEvent::MouseMove, {30.5, 25}, Qt::NoButton, Qt::NoButton);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toPointF(), QPointF(5.5, 0));
    sendMouse(dial, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    QCOMPARE(released.count(), 1);
    QVERIFY(dial->hasMouseTracking());
}

void TestVolumeDial::wheelReportsTheTurn_data() {
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("delta");
    QTest::newRow("away from the user") << QPoint(0, 120) << int(Qt::NoModifier) << 120;
    QTest::newRow("toward the user, Ctrl") << QPoint(0, -120) << int(Qt::ControlModifier) << -120;
    // X11 turns the wheel sideways while Alt is held.
    QTest::newRow("Alt, turned sideways") << QPoint(-120, 0) << int(Qt::AltModifier) << -120;
}

void TestVolumeDial::wheelReportsTheTurn() {
    QFETCH(QPoint, angleDelta);
    QFETCH(int, modifiers);
    QFETCH(int, delta);
    VolumeDial dial;
    QSignalSpy turned(&dial, &VolumeDial::wheelTurned);
    QWheelEvent e(QPointF(25, 25), QPointF(25, 25), QPoint(), angleDelta, Qt::NoButton,
                  Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dial, &e);
    QCOMPARE(turned.count(), 1);
    QCOMPARE(turned.at(0).at(0).toInt(), delta);
    QCOMPARE(turned.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(modifiers));
}

QTEST_MAIN(TestVolumeDial)
#include "tst_volumedial.moc"
