// The hover previews on real libmpv players (without views) and the
// generated test media.

#include "platform/mpv/MpvBackend.h"
#include "playback/Previews.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <clocale>

using namespace velumo;

namespace {

QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

constexpr MediaTime kSecond = kUnitsPerSecond;
constexpr int kWaitMs = 10000;

} // namespace

class TestPreviewsMpv : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listPreviewReloadsOnlyOnAChangeOfEntry();
    void seekPreviewShowsTheSelectedEntryAtThePointer();
    void seekPreviewLoadsNothingWhileTheWindowIsHidden();

private:
    MpvBackend m_backend;
};

void TestPreviewsMpv::initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    for (const char* name : {"clip.mp4", "red.mp4", "long.mp4"})
        QVERIFY2(QFile::exists(media(name)), "test media missing (fixture make_test_media)");
}

void TestPreviewsMpv::listPreviewReloadsOnlyOnAChangeOfEntry() {
    auto mainPlayer =
        m_backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto player = m_backend.createPlayer(QStringLiteral("MediaPlayer_pre"), PlayerProfile::Preview);
    TimeText timeText(*mainPlayer);
    QTimer timer;
    ListPreview preview({*player, timeText, timer});
    const QString clip = media("clip.mp4");
    const QString red = media("red.mp4");

    preview.enter();
    preview.moveOver(clip);
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaState::Playing, kWaitMs);
    QCOMPARE(player->fileName(), clip);
    QCOMPARE(player->volume(), 0.0f);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > kSecond / 2, kWaitMs);

    // Moving within the entry never restarts it.
    const MediaTime before = player->currentTime();
    preview.moveOver(clip);
    preview.moveOver(clip);
    QVERIFY(player->currentTime() >= before);
    QTest::qWait(200);
    QVERIFY(player->currentTime() >= before);
    QCOMPARE(player->volume(), 0.0f);

    // The next entry starts from its beginning.
    preview.moveOver(red);
    QTRY_COMPARE_WITH_TIMEOUT(player->fileName(), red, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaState::Playing, kWaitMs);
    QVERIFY(player->currentTime() < kSecond / 2);
    QCOMPARE(player->volume(), 0.0f);

    // Leaving clears; coming back starts the entry again.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > kSecond / 2, kWaitMs);
    preview.leave();
    QCOMPARE(player->state(), MediaState::Unavailable);
    QVERIFY(player->fileName().isEmpty());
    preview.enter();
    preview.moveOver(red);
    QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaState::Playing, kWaitMs);
    QCOMPARE(player->fileName(), red);
    QVERIFY(player->currentTime() < kSecond / 2);
    QCOMPARE(player->volume(), 0.0f);

    // An entry that is no media: nothing plays, the next move tries again.
    preview.moveOver(media("notmedia.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(preview.loadedFile().isEmpty(), kWaitMs);
    QCOMPARE(player->state(), MediaState::Unavailable);
}

void TestPreviewsMpv::seekPreviewShowsTheSelectedEntryAtThePointer() {
    auto mainPlayer =
        m_backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto player =
        m_backend.createPlayer(QStringLiteral("MediaPlayer_sub"), PlayerProfile::ViewWindow);
    TimeText timeText(*mainPlayer);
    QTimer timer;
    SeekPreview preview({*player, timeText, timer, [] { return true; }});

    preview.enter(media("long.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(timer.isActive(), kWaitMs);
    QCOMPARE(player->fileName(), media("long.mp4"));
    // The bar's middle, the bar standing for a 600 s file.
    preview.moveOver(600.0, 186.0, 372.0);
    QCOMPARE(player->currentTime(), 300 * kSecond);
    QCOMPARE(player->volume(), 0.0f);
    QCOMPARE(player->state(), MediaState::Playing);
    QTest::qWait(500);
    QVERIFY(player->currentTime() >= 300 * kSecond);
    QVERIFY(player->currentTime() < 302 * kSecond);

    // Another entry is asked for the same position of the bar.
    preview.leave();
    QCOMPARE(player->state(), MediaState::Unavailable);
    preview.enter(media("clip.mp4"));
    QSignalSpy finished(player.get(), &IMediaPlayer::seekFinished);
    preview.moveOver(3.0, 186.0, 372.0); // asked while loading: sought once loaded
    QTRY_COMPARE_WITH_TIMEOUT(player->fileName(), media("clip.mp4"), kWaitMs);
    QCOMPARE(player->volume(), 0.0f);
    // The pointer rests there (key frames lie a second apart): once the
    // exact seek has finished, the preview plays on from 1.5 s.
    QTest::qWait(SeekPreview::restDelayMs());
    QTRY_VERIFY_WITH_TIMEOUT(preview.latestSeek() != 0 && !finished.isEmpty() &&
                                 finished.last().at(0).toULongLong() >= preview.latestSeek(),
                             kWaitMs);
    QVERIFY(player->currentTime() >= kSecond * 3 / 2);
    QVERIFY(player->currentTime() < kSecond * 2);
    preview.leave();
    QVERIFY(!timer.isActive());
}

void TestPreviewsMpv::seekPreviewLoadsNothingWhileTheWindowIsHidden() {
    auto mainPlayer =
        m_backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main);
    auto player =
        m_backend.createPlayer(QStringLiteral("MediaPlayer_sub"), PlayerProfile::ViewWindow);
    TimeText timeText(*mainPlayer);
    QTimer timer;
    SeekPreview preview({*player, timeText, timer, [] { return false; }});
    preview.enter(media("long.mp4"));
    preview.moveOver(600.0, 186.0, 372.0);
    QTest::qWait(300); // no load answers, however long it takes
    QCOMPARE(player->state(), MediaState::Unavailable);
    QVERIFY(player->fileName().isEmpty());
    QVERIFY(!timer.isActive());
}

QTEST_MAIN(TestPreviewsMpv)
#include "tst_previews_mpv.moc"
