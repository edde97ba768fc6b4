// Playback speed and frame steps against the fake player.

#include "ContextFor.h"
#include "FakeDesktopControls.h"
#include "FakeMediaPlayer.h"
#include "playback/FrameStep.h"
#include "playback/PlaybackSpeed.h"

#include <QSignalSpy>
#include <QTest>

using namespace velumo;

namespace {

// Three paths known to the fake player; kSong gets {0, 0} as its extra argument, and frameSteps
// expects no frame step on it.
const QString kFilm = QStringLiteral("/media/film.mkv");
const QString kOther = QStringLiteral("/media/other.mkv");
const QString kSong = QStringLiteral("/media/song.mp3");

void addMedia(FakeMediaPlayer& player) {
    // Lengths are in media units: one hour for kFilm, one minute for the other two.
    player.addMedia(kFilm, 3600 * kUnitsPerSecond);
    player.addMedia(kOther, 60 * kUnitsPerSecond);
    player.addMedia(kSong, 60 * kUnitsPerSecond, {0, 0});
}

} // namespace

class TestPlaybackSpeed : public QObject {
    Q_OBJECT
private slots:
    void menuValues();
    void steps_data();
    void steps();
    void staysFromFileToFile();
    void labelAndSignal();
    void desktopRate();
    void frameSteps();
};

void TestPlaybackSpeed::menuValues() {
    QCOMPARE(PlaybackSpeed::menuValues(), QList<double>({0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
}

void TestPlaybackSpeed::steps_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<QString>("keys"); // + faster, - slower, 0 reset
    QTest::addColumn<double>("to");
    // Each key moves one 0.25 step, so two steps up from 1.0 give 1.5 and two down give 0.5.
    QTest::newRow("up") << 1.0 << "++" << 1.5;
    QTest::newRow("down") << 1.0 << "--" << 0.5;
    // Five steps down from 0.5 would reach -0.75, but the value stops at the floor of 0.25.
    QTest::newRow("floor") << 0.5 << "-----" << 0.25;
    // Four steps up from 3.5 would reach 4.5, but the value stops at the ceiling of 4.0.
    QTest::newRow("ceiling") << 3.5 << "++++" << 4.0;
    // A value off the 0.25 grid goes to the nearest grid point in the key's direction, not a full
    // step further: 1.1 up is 1.25, 1.1 down is 1.0.
    QTest::newRow("from between steps up") << 1.1 << "+" << 1.25;
    QTest::newRow("from between steps down") << 1.1 << "-" << 1.0;
    // One step down to 2.75 and then reset: reset returns to 1.0 whatever the value was.
    QTest::newRow("reset") << 3.0 << "-0" << 1.0;
}

void TestPlaybackSpeed::steps() {
    QFETCH(double, from);
    QFETCH(QString, keys);
    QFETCH(double, to);
    FakeMediaPlayer player;
    addMedia(player);
    const test::ContextFor c(player);
    PlaybackSpeed speed(c.context);
    // The film is loaded before set(), so each change must reach the running player as well as the
    // stored value.
    QVERIFY(player.load(kFilm));
    speed.set(from);
    for (QChar key : keys) {
        if (key == QLatin1Char('+'))
            speed.faster();
        else if (key == QLatin1Char('-'))
            speed.slower();
        else
            speed.reset();
    }
    QCOMPARE(speed.value(), to);
    QCOMPARE(player.speed(), to);
}

void TestPlaybackSpeed::staysFromFileToFile() {
    FakeMediaPlayer player;
    addMedia(player);
    const test::ContextFor c(player);
    PlaybackSpeed speed(c.context);
    // Set without media: the next file plays at it.
    speed.set(1.5);
    QCOMPARE(speed.value(), 1.5);
    QVERIFY(player.load(kFilm));
    QCOMPARE(player.speed(), 1.5);
    speed.set(2.0);
    QCOMPARE(player.speed(), 2.0);
    // An asynchronous load must also keep the chosen speed once the new file is in.
    player.loadAsync(kOther);
    QTRY_COMPARE(player.fileName(), kOther);
    QCOMPARE(player.speed(), 2.0);
    player.clear();
    QVERIFY(player.load(kSong));
    QCOMPARE(player.speed(), 2.0);
    speed.reset();
    QCOMPARE(player.speed(), 1.0);
    QVERIFY(player.load(kFilm));
    QCOMPARE(player.speed(), 1.0);
    // Out of range and not a number.
    speed.set(9.0);
    QCOMPARE(speed.value(), 4.0);
    speed.set(0.0);
    QCOMPARE(speed.value(), 0.25);
    // NaN leaves 0.25 here, which is both the value before it and the floor.
    speed.set(qQNaN());
    QCOMPARE(speed.value(), 0.25);
}

void TestPlaybackSpeed::labelAndSignal() {
    FakeMediaPlayer player;
    const test::ContextFor c(player);
    PlaybackSpeed speed(c.context);
    QSignalSpy changed(&speed, &PlaybackSpeed::changed);
    // At the default speed of 1.0 the label is empty.
    QCOMPARE(speed.label(), QString());
    speed.set(1.5);
    // Setting the value it already has emits nothing, so these five calls give four signals, each
    // carrying the value and then the label.
    speed.set(1.5);
    speed.faster();
    speed.set(0.75);
    speed.reset();
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("×1.5"));
    QCOMPARE(changed.at(1).at(1).toString(), QStringLiteral("×1.75"));
    QCOMPARE(changed.at(2).at(1).toString(), QStringLiteral("×0.75"));
    // Back at 1.0 the signal still fires, with an empty label.
    QCOMPARE(changed.at(3).at(0).toDouble(), 1.0);
    QCOMPARE(changed.at(3).at(1).toString(), QString());
    speed.set(2.0);
    // A whole-number speed drops the decimal part: 2.0 reads "×2".
    QCOMPARE(speed.label(), QStringLiteral("×2"));
}

void TestPlaybackSpeed::desktopRate() {
    FakeMediaPlayer player;
    addMedia(player);
    FakeDesktopControls desktop;
    const test::ContextFor c(player);
    PlaybackSpeed speed(c.context);
    speed.set(1.25);
    // Binding pushes the current speed to the desktop side at once, before any request.
    bindDesktopRate(speed, desktop);
    QCOMPARE(desktop.rate, 1.25);
    QVERIFY(player.load(kFilm));
    emit desktop.rateRequested(2.0);
    QCOMPARE(speed.value(), 2.0);
    QCOMPARE(player.speed(), 2.0);
    QCOMPARE(desktop.rate, 2.0);
    // A request of 8.0 is clamped to 4.0, and the desktop is told the clamped value.
    emit desktop.rateRequested(8.0);
    QCOMPARE(desktop.rate, 4.0);
    // Changes made on the speed side go back out too: 4.0 one step slower is 3.75.
    speed.slower();
    QCOMPARE(desktop.rate, 3.75);
}

void TestPlaybackSpeed::frameSteps() {
    FakeMediaPlayer player;
    addMedia(player);
    const test::ContextFor c(player);
    FrameStep steps(c.context);
    QSignalSpy stepped(&steps, &FrameStep::stepped);
    // One frame is a 25th of a second in media units.
    const MediaTime frame = kUnitsPerSecond / 25;
    // With no media, and with kSong loaded next, a step does nothing and emits nothing.
    steps.next();
    QCOMPARE(stepped.count(), 0);
    QVERIFY(player.load(kSong));
    steps.next();
    QCOMPARE(stepped.count(), 0);
    QVERIFY(player.load(kFilm));
    player.seek(10 * kUnitsPerSecond);
    // Stepping while playing pauses the player and moves exactly one frame past 10 s.
    player.play();
    steps.next();
    QCOMPARE(player.state(), MediaState::Stopped);
    QCOMPARE(player.currentTime(), 10 * kUnitsPerSecond + frame);
    QCOMPARE(stepped.count(), 1);
    QCOMPARE(stepped.at(0).at(0).value<MediaTime>(), 10 * kUnitsPerSecond + frame);
    // Two steps back from 10 s plus one frame land one frame before 10 s; every step emits, three
    // in all.
    steps.previous();
    steps.previous();
    QCOMPARE(player.currentTime(), 10 * kUnitsPerSecond - frame);
    QCOMPARE(stepped.count(), 3);
    QCOMPARE(player.seekPrecisions.last(), SeekPrecision::Exact);
}

QTEST_GUILESS_MAIN(TestPlaybackSpeed)
#include "tst_playbackspeed.moc"
