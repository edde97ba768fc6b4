// One table of IFrameSource contract cases, run against FakeFrameSource on
// the fake player and against PlayerFrameSource on real libmpv, so that the
// snapshot commands tested against the fake meet the same behaviour in the
// program.

#include "ContractTable.h"
#include "FakeFrameSource.h"
#include "FakeMediaPlayer.h"
#include "LoadWait.h"
#include "platform/mpv/MpvPlayer.h"
#include "platform/mpv/PlayerFrameSource.h"

#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <functional>
#include <memory>

using namespace velumo;
using velumo::test::loadAndWait;
using velumo::test::settle;

namespace {

// Path of a test file in the build's media directory.
QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

constexpr int kWaitMs = 10000;
// Size every request asks for; each picture must come back at exactly this size.
constexpr QSize kSize(160, 100);

// A frame source, the player it takes pictures of, and how exact positions
// are.
class Subject {
public:
    virtual ~Subject() = default;
    virtual IFrameSource& frames() = 0;
    virtual IMediaPlayer& player() = 0;
    // Within a frame for the real player, exact for the fake.
    virtual MediaTime tolerance() const = 0;
};

class FakeSubject final : public Subject {
public:
    FakeSubject() {
        // Same paths as the real media; the fake gives the clip 3 s at 320 x 240 and tone.mp3 2 s
        // with a 0 x 0 picture, meaning no video.
        m_player.addMedia(media("clip.mp4"), mediaTimeFromSeconds(3), {320, 240});
        m_player.addMedia(media("tone.mp3"), mediaTimeFromSeconds(2), {0, 0});
    }
    IFrameSource& frames() override { return m_frames; }
    IMediaPlayer& player() override { return m_player; }
    // Fake positions are exact, so near() needs equal values.
    MediaTime tolerance() const override { return 0; }

private:
    FakeMediaPlayer m_player;
    FakeFrameSource m_frames;
};

class RealSubject final : public Subject {
public:
    RealSubject() : m_player(QStringLiteral("framecontract")) {}
    IFrameSource& frames() override { return m_frames; }
    IMediaPlayer& player() override { return m_player; }
    // A twenty-fifth of a second: how far a real player's position may lie from the one expected.
    MediaTime tolerance() const override { return kUnitsPerSecond / 25; }

private:
    MpvPlayer m_player;
    PlayerFrameSource m_frames;
};

// What a frame source signalled.
struct Signals {
    // The spies start counting at construction, so each Signals sees only what follows it; cases
    // make a new one per loop pass.
    explicit Signals(IFrameSource& frames)
        : taken(&frames, &IFrameSource::taken), cancelled(&frames, &IFrameSource::cancelled) {}
    // The Result argument of the i-th taken signal; reading it needs the type registered in
    // initTestCase.
    IFrameSource::Result result(int i = 0) const {
        return taken.at(i).at(0).value<IFrameSource::Result>();
    }
    QSignalSpy taken;
    QSignalSpy cancelled;
};

bool near(MediaTime a, MediaTime b, MediaTime tolerance) {
    // Inclusive: a position exactly tolerance away passes.
    return qAbs(a - b) <= tolerance;
}

bool allBlack(const QImage& image) {
    // Samples every seventh pixel each way; for 160 x 100 that is 23 x 15 = 345 pixels.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            // Gray up to 16 still counts as black, allowing near-black output.
            if (qGray(image.pixel(x, y)) > 16)
                return false;
        }
    }
    // True for an empty image too, since no pixel is sampled.
    return true;
}

using Request = IFrameSource::Request;
const QList<test::ContractCase<Subject>>& cases() {
    static const QList<test::ContractCase<Subject>> table{
        {"refuses without media, for an empty size and while busy",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             Signals sig(f);
             // Before any load both a current picture (nullopt) and a seek are refused.
             QVERIFY(!f.start(Request{&s.player(), std::nullopt, kSize}));
             QVERIFY(!f.start(Request{&s.player(), mediaTimeFromSeconds(1), kSize}));
             QVERIFY(!f.start(Request{nullptr, std::nullopt, kSize}));
             QVERIFY(!f.busy());
             QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
             QVERIFY(!f.start(Request{&s.player(), std::nullopt, QSize()}));
             // A zero width counts as an empty size.
             QVERIFY(!f.start(Request{&s.player(), mediaTimeFromSeconds(1), QSize(0, 10)}));
             QVERIFY(!f.busy());
             QVERIFY(f.start(Request{&s.player(), mediaTimeFromSeconds(1), kSize}));
             // The second start is refused and leaves the first alone: one taken signal in the
             // end.
             QVERIFY(!f.start(Request{&s.player(), std::nullopt, kSize}));
             QVERIFY(sig.taken.wait(kWaitMs));
             QVERIFY(!f.busy());
             // Lets late events arrive before counting, so a stray second signal would be seen.
             settle(s.player());
             QCOMPARE(sig.taken.count(), 1);
             QCOMPARE(sig.cancelled.count(), 0);
         }},
        {"the current picture comes from the event loop at the size asked",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
             QSignalSpy sought(&s.player(), &IMediaPlayer::seekFinished);
             // The player is moved to 1 s first, so the nullopt request below takes its picture
             // there.
             s.player().seek(mediaTimeFromSeconds(1));
             QVERIFY(sought.wait(kWaitMs));
             Signals sig(f);
             QVERIFY(f.start(Request{&s.player(), std::nullopt, kSize}));
             QVERIFY(f.busy());
             // Nothing is emitted inside start(); the result arrives from the event loop.
             QCOMPARE(sig.taken.count(), 0);
             QVERIFY(sig.taken.wait(kWaitMs));
             QVERIFY(!f.busy());
             const IFrameSource::Result r = sig.result();
             QCOMPARE(r.image.size(), kSize);
             QVERIFY(!allBlack(r.image));
             QVERIFY2(near(r.position, mediaTimeFromSeconds(1), s.tolerance()),
                      qPrintable(QString::number(r.position)));
             QVERIFY(!r.timedOut);
             QCOMPARE(s.player().currentTime(), r.position); // the player is not moved
         }},
        {"a seek's picture names the sought position, clamped to the media",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
             const MediaTime length = s.player().duration();
             // A target inside, at the start and 10 s, past the end, which must come back as the
             // media's length.
             for (const auto& [target, expected] :
                  {std::pair{mediaTimeFromSeconds(2), mediaTimeFromSeconds(2)},
                   std::pair{mediaTimeFromSeconds(0), MediaTime(0)},
                   std::pair{mediaTimeFromSeconds(10), length}}) {
                 Signals sig(f);
                 QVERIFY(f.start(Request{&s.player(), target, kSize}));
                 QCOMPARE(sig.taken.count(), 0);
                 QVERIFY(sig.taken.wait(kWaitMs));
                 const IFrameSource::Result r = sig.result();
                 QCOMPARE(r.image.size(), kSize);
                 QVERIFY2(near(r.position, expected, s.tolerance()),
                          qPrintable(QStringLiteral("%1 for %2").arg(r.position).arg(target)));
                 QVERIFY(!r.timedOut);
                 QVERIFY(!f.busy());
             }
         }},
        {"a picture of media without video is black",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             QVERIFY(loadAndWait(s.player(), media("tone.mp3")));
             // Both a current picture and a seek picture are checked.
             for (const std::optional<MediaTime> at :
                  {std::optional<MediaTime>(), std::optional(mediaTimeFromSeconds(1))}) {
                 Signals sig(f);
                 QVERIFY(f.start(Request{&s.player(), at, kSize}));
                 QVERIFY(sig.taken.wait(kWaitMs));
                 const QImage image = sig.result().image;
                 QCOMPARE(image.size(), kSize);
                 QVERIFY(allBlack(image));
             }
         }},
        {"cancel ends a request without a signal; the next one runs",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
             for (const std::optional<MediaTime> at :
                  {std::optional<MediaTime>(), std::optional(mediaTimeFromSeconds(2))}) {
                 Signals sig(f);
                 QVERIFY(f.start(Request{&s.player(), at, kSize}));
                 // Cancelled before the event loop has run any step.
                 f.cancel();
                 QVERIFY(!f.busy());
                 settle(s.player());
                 // The new request's position shows its picture is of 1 s, not the cancelled
                 // request's time.
                 QVERIFY(f.start(Request{&s.player(), mediaTimeFromSeconds(1), kSize}));
                 QVERIFY(sig.taken.wait(kWaitMs));
                 settle(s.player());
                 // One picture only: the cancelled request never delivers one.
                 QCOMPARE(sig.taken.count(), 1);
                 QVERIFY(near(sig.result().position, mediaTimeFromSeconds(1), s.tolerance()));
                 QCOMPARE(sig.cancelled.count(), 0);
             }
         }},
        {"dropping the media cancels a running request without a picture",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             for (const std::optional<MediaTime> at :
                  {std::optional<MediaTime>(), std::optional(mediaTimeFromSeconds(2))}) {
                 QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
                 Signals sig(f);
                 QVERIFY(f.start(Request{&s.player(), at, kSize}));
                 s.player().clear();
                 // The cancel may already have come during clear() or arrive later, so either is
                 // accepted.
                 QVERIFY(sig.cancelled.count() > 0 || sig.cancelled.wait(kWaitMs));
                 QVERIFY(!f.busy());
                 settle(s.player());
                 // One cancel, even after late events have arrived.
                 QCOMPARE(sig.cancelled.count(), 1);
                 QCOMPARE(sig.taken.count(), 0);
             }
         }},
        {"loading other media cancels a running seek request",
         [](Subject& s) {
             IFrameSource& f = s.frames();
             QVERIFY(loadAndWait(s.player(), media("clip.mp4")));
             Signals sig(f);
             // A seek request, whose seek the load of tone.mp3 must cut off.
             QVERIFY(f.start(Request{&s.player(), mediaTimeFromSeconds(2), kSize}));
             QVERIFY(loadAndWait(s.player(), media("tone.mp3")));
             QVERIFY(sig.cancelled.count() > 0 || sig.cancelled.wait(kWaitMs));
             QVERIFY(!f.busy());
             settle(s.player());
             QCOMPARE(sig.cancelled.count(), 1);
             QCOMPARE(sig.taken.count(), 0);
         }},
    };
    return table;
}

} // namespace

class TestFrameSourceContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        std::setlocale(LC_NUMERIC, "C");
        // Needed to read Result back out of QSignalSpy's stored QVariant.
        qRegisterMetaType<IFrameSource::Result>();
    }
    void contract_data();
    void contract();
};

void TestFrameSourceContract::contract_data() {
    test::addContractRows(cases(), "fake", "mpv");
}

void TestFrameSourceContract::contract() {
    // Template arguments follow the label order given in contract_data.
    test::runContractRow<FakeSubject, RealSubject>(cases());
}

QTEST_MAIN(TestFrameSourceContract)
#include "tst_framesourcecontract.moc"
