/*
 * Checks the time strings built for a loaded file. TimeText::write gives the elapsed hh:mm:ss, and
 * remainingHint gives the duration less that time, with each field signed on its own. snapshotStem
 * joins a stem with the time written with hyphens, and chapterStem joins it with the fake clock's
 * time to the second. Every field is cut, not rounded, and hours run past two digits.
 */
#include "FakeClock.h"
#include "FakeMediaPlayer.h"
#include "playback/TimeText.h"

#include <QTest>

using namespace velumo;

namespace {
constexpr MediaTime kSecond = kUnitsPerSecond;
}

class TimeTextTest : public QObject {
    Q_OBJECT
private slots:
    void writesBoxHintAndStems_data();
    void writesBoxHintAndStems();
    void withoutMediaTheTimeLeftIsNegative();
};

void TimeTextTest::writesBoxHintAndStems_data() {
    QTest::addColumn<MediaTime>("duration");
    QTest::addColumn<MediaTime>("tim");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("snapName");

    // 5.5 s past 1:02 shows 01:02:05; 7200 − 3725.5 = 3474.5 s left shows 00:57:54.
    QTest::newRow("1h2m5.5s of 2h")
        << 7200 * kSecond << (3725 * kSecond + kSecond / 2) << "01:02:05"
        << "残り=00:57:54"
        << "clip_01-02-05";
    QTest::newRow("100 hours") << 400 * 3600 * kSecond << 360000 * kSecond << "100:00:00"
                               << "残り=300:00:00"
                               << "clip_100-00-00";
    // 60 − 125 = −65 s left is written as −1 min −5 s, with the sign on each field.
    QTest::newRow("65 s past the end") << 60 * kSecond << 125 * kSecond << "00:02:05"
                                       << "残り=00:-01:-05"
                                       << "clip_00-02-05";
    QTest::newRow("zero") << 10 * kSecond << MediaTime(0) << "00:00:00"
                          << "残り=00:00:10"
                          << "clip_00-00-00";
    // 10 s less 0.9999999 s leaves 9.0000001 s, so the hint still shows 09.
    QTest::newRow("just under a second") << 10 * kSecond << (kSecond - 1) << "00:00:00"
                                         << "残り=00:00:09"
                                         << "clip_00-00-00";
}

void TimeTextTest::writesBoxHintAndStems() {
    QFETCH(MediaTime, duration);
    QFETCH(MediaTime, tim);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(QString, snapName);

    FakeMediaPlayer player;
    player.addMedia("/m/clip.mp4", duration);
    QVERIFY(player.load("/m/clip.mp4"));
    FakeClock clock;
    TimeText timeText(player);

    QCOMPARE(timeText.write(tim), text);
    QCOMPARE(timeText.remainingHint(tim), hint);
    QCOMPARE(snapshotStem("clip", tim), snapName);
    QCOMPARE(chapterStem("clip", clock.now()), QString("clip_20240305-140709"));
}

void TimeTextTest::withoutMediaTheTimeLeftIsNegative() {
    FakeMediaPlayer player; // nothing loaded: duration 0
    const QString stem;     // no file loaded yet: empty stem
    FakeClock clock;
    TimeText timeText(player);
    QCOMPARE(timeText.write(3661 * kSecond), QString("01:01:01"));
    QCOMPARE(timeText.remainingHint(3661 * kSecond), QString("残り=-01:-01:-01"));
    QCOMPARE(snapshotStem(stem, 3661 * kSecond), QString("_01-01-01"));
    QCOMPARE(chapterStem(stem, clock.now()), QString("_20240305-140709"));
    // Half a second later the stem is the same, as it keeps only whole seconds.
    clock.time = clock.time.addMSecs(500);
    QCOMPARE(chapterStem(stem, clock.now()), QString("_20240305-140709"));
}

QTEST_MAIN(TimeTextTest)
#include "tst_timetext.moc"
