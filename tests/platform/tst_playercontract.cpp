// One table of IMediaPlayer contract cases, run against FakeMediaPlayer and
// against MpvPlayer on real libmpv, so that logic tested against the fake
// meets the same behaviour in the program.

#include "ContractTable.h"
#include "FakeMediaPlayer.h"
#include "LoadWait.h"
#include "platform/mpv/MpvBackend.h"
#include "platform/mpv/MpvPlayer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <clocale>
#include <functional>
#include <memory>

using namespace velumo;
using velumo::test::loadAndWait;
using velumo::test::settle;

namespace {

// Runs one table of player cases against two subjects, a scripted fake and a real libmpv player,
// so both must show the same observable behaviour. Each case is a function that takes a Subject
// and reaches the player only through it, while playToEnd() and tolerance() cover how the two
// differ in time and precision. cases() builds the table once, and contract_data() and contract()
// hand it to the shared contract helpers with the row labels "fake" and "mpv". The helpers, media
// files and signal-recording SignalLog are shared by all cases. A separate data-driven test checks
// view creation on each back end.
QString media(const char* name) {
    return QStringLiteral(VELUMO_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

// Lets the table state times in seconds, while the player works in MediaTime units.
MediaTime seconds(double s) {
    return mediaTimeFromSeconds(s);
}

// Upper bound in milliseconds for every signal wait and QTRY poll, since the real player delivers
// loads, seeks and track changes from its own event traffic.
constexpr int kWaitMs = 10000;

// A player under test and how time passes for it.
class Subject {
public:
    // Lets a Subject be destroyed through a base reference.
    virtual ~Subject() = default;
    // Cases never name a concrete player, so the same body runs against either subject.
    virtual IMediaPlayer& player() = 0;
    // Lets the loaded media play on from its position to its end.
    virtual void playToEnd() = 0;
    // Within a frame for the real player's position, exact for the fake.
    virtual MediaTime tolerance() const = 0;
};

// Builds a track as the fake should list it; fields not set here keep MediaTrack's defaults, which
// the tracks case relies on for external and file.
MediaTrack audioTrack(std::int64_t id, const char* language, const char* title,
                      const char* channels, bool selected) {
    MediaTrack track;
    track.kind = TrackKind::Audio;
    track.id = id;
    track.language = QString::fromUtf8(language);
    track.title = QString::fromUtf8(title);
    track.channels = QString::fromUtf8(channels);
    track.selected = selected;
    return track;
}

// Sets only kind, id, language and selection; title and channels stay empty.
MediaTrack subtitleTrack(std::int64_t id, const char* language, bool selected) {
    MediaTrack track;
    track.kind = TrackKind::Subtitle;
    track.id = id;
    track.language = QString::fromUtf8(language);
    track.selected = selected;
    return track;
}

// Keeps the player's own order, so at(0) and at(1) in the track cases mean the first and second
// track of that kind as listed.
QList<MediaTrack> ofKind(const IMediaPlayer& player, TrackKind kind) {
    QList<MediaTrack> result;
    for (const MediaTrack& track : player.tracks()) {
        if (track.kind == kind)
            result.append(track);
    }
    return result;
}

// The id of the selected track of `kind`; 0 for none.
std::int64_t selectedId(const IMediaPlayer& player, TrackKind kind) {
    // Takes the first selected track of the kind; 0 is returned both for no selection and for no
    // tracks, which works because the track case checks that real ids are positive.
    for (const MediaTrack& track : ofKind(player, kind)) {
        if (track.selected)
            return track.id;
    }
    return 0;
}

// Registers each file the cases load successfully, with its length and picture size; files not
// registered here, such as no-such-file.mp4, notmedia.mp4 and gone.mp4, are the ones the cases
// expect to fail.
class FakeSubject final : public Subject {
public:
    FakeSubject() {
        m_player.addMedia(media("clip.mp4"), seconds(3), {320, 240});
        m_player.addMedia(media("short.mp4"), seconds(1), {320, 240});
        // An audio-only file, so its picture size is zero, as the asynchronous-load case checks.
        m_player.addMedia(media("tone.mp3"), seconds(2), {0, 0});
        m_player.addMedia(media("odd_rot90.mp4"), seconds(30), {320, 240});
        // Registered as a still, which gets no duration; the still-picture case expects 0.
        m_player.addStill(media("moving-29.png"), {320, 240});
        m_player.addMedia(media("moving.mp4"), seconds(8), {320, 240});
        // As mpv reports the file's tracks.
        m_player.addMedia(media("tracks.mkv"), seconds(10), {320, 240});
        // Ids start again at 1 for each kind, so an id is only unique among tracks of one kind;
        // the Japanese audio and the subtitle start out selected.
        m_player.setTracks(media("tracks.mkv"), {audioTrack(1, "jpn", "Japanese", "stereo", true),
                                                 audioTrack(2, "eng", "English", "mono", false),
                                                 subtitleTrack(1, "eng", true)});
        // One unnamed stereo audio track and no subtitles, which the tracks case expects after it
        // reloads clip.mp4.
        m_player.setTracks(media("clip.mp4"), {audioTrack(1, {}, {}, "stereo", true)});
        // Makes extra.srt a readable subtitle file; notsub.srt and no-such-file.srt are left out
        // so adding them fails.
        m_player.addSubtitle(media("extra.srt"));
    }
    IMediaPlayer& player() override { return m_player; }
    // Moves straight to the end without waiting, so the end-of-file case finishes at once on the
    // fake.
    void playToEnd() override {
        m_player.play();
        m_player.playToEnd();
    }
    // Zero makes near() an exact comparison for the fake.
    MediaTime tolerance() const override { return 0; }

private:
    FakeMediaPlayer m_player;
};

class MpvSubject final : public Subject {
public:
    MpvSubject() : m_player(QStringLiteral("contract")) {}
    IMediaPlayer& player() override { return m_player; }
    void playToEnd() override {
        // The spy is created before play() so an end that arrives quickly is still recorded.
        QSignalSpy ended(&m_player, &IMediaPlayer::endOfFile);
        m_player.play();
        // On failure QVERIFY returns only from playToEnd(); the calling case then goes on and
        // fails on its own end-of-file count.
        QVERIFY(ended.wait(kWaitMs));
    }
    // One twenty-fifth of a second, the same frame length the frame-step case uses.
    MediaTime tolerance() const override { return kUnitsPerSecond / 25; }

private:
    MpvPlayer m_player;
};

// What a player with no media must report; volume is expected back at 1, so clearing or a failed
// load also resets volume.
void verifyEmpty(const IMediaPlayer& player) {
    QCOMPARE(player.state(), MediaState::Unavailable);
    QCOMPARE(player.fileName(), QString());
    QCOMPARE(player.duration(), MediaTime(0));
    QCOMPARE(player.currentTime(), MediaTime(0));
    QCOMPARE(player.videoSize(), QSizeF(0, 0));
    QCOMPARE(player.volume(), 1.0f);
}

// Inclusive on both sides, so with tolerance 0 it is plain equality; with tolerance seconds(0.05),
// a duration of 3.04 s passes against 3 s.
bool near(MediaTime a, MediaTime b, MediaTime tolerance) {
    return qAbs(a - b) <= tolerance;
}

// Whether seekFinished(serial) (or a later one) has been seen.
bool seekAnswered(const QSignalSpy& finished, SeekSerial serial) {
    // Serials rise with each seek, so a later answer also counts; waiting for serial 3 passes once
    // seekFinished(4) has been seen. Argument 0 of the signal is the serial.
    return std::any_of(finished.cbegin(), finished.cend(), [serial](const QList<QVariant>& a) {
        return a.at(0).value<SeekSerial>() >= serial;
    });
}

// The player's load and state signals in the order they came, each with
// what the player reported from within its slot.
class SignalLog {
public:
    // Connections go through m_context, so they end when the log is destroyed and the lambdas
    // never reach a dead this. Each lambda reads the player's state inside the slot, so "loaded
    // Stopped clip.mp4" means the state was already Stopped when loaded was emitted.
    explicit SignalLog(IMediaPlayer& player) {
        QObject::connect(&player, &IMediaPlayer::loaded, &m_context, [this, &player] {
            m_entries.append(
                QStringLiteral("loaded %1 %2")
                    .arg(name(player.state()), QFileInfo(player.fileName()).fileName()));
        });
        // Logs the file name first and the state second, the reverse of the loaded entry.
        QObject::connect(
            &player, &IMediaPlayer::loadFailed, &m_context, [this, &player](const QString& path) {
                m_entries.append(QStringLiteral("failed %1 %2")
                                     .arg(QFileInfo(path).fileName(), name(player.state())));
            });
        // State changes log the bare name, which keeps them apart from the loaded and failed
        // entries.
        QObject::connect(&player, &IMediaPlayer::stateChanged, &m_context,
                         [this](MediaState state) { m_entries.append(name(state)); });
    }
    QStringList entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    // "?" covers any value outside the three listed states, so the function always returns.
    static QString name(MediaState state) {
        switch (state) {
        case MediaState::Unavailable:
            return QStringLiteral("Unavailable");
        case MediaState::Playing:
            return QStringLiteral("Playing");
        case MediaState::Stopped:
            return QStringLiteral("Stopped");
        }
        return QStringLiteral("?");
    }

    // A receiver object used only to own the connections made in the constructor.
    QObject m_context;
    QStringList m_entries;
};

// Built once on the first call and shared by contract_data() and contract(), so row names and
// bodies always come from the same list.
const QList<test::ContractCase<Subject>>& cases() {
    static const QList<test::ContractCase<Subject>> table{
        {"empty player ignores commands",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             verifyEmpty(p);
             // With no media every command is a no-op; seek() returning serial 0 means no seek was
             // started.
             p.play();
             p.stop();
             p.setVolume(0.25f);
             QCOMPARE(p.seek(seconds(1)), SeekSerial(0));
             p.clear();
             settle(p);
             verifyEmpty(p);
             // An empty size gives a null image, while a real size gives a frame of that size
             // whose centre pixel is black.
             QVERIFY(p.renderFrame(QSize()).isNull());
             const QImage black = p.renderFrame(QSize(40, 30));
             QCOMPARE(black.size(), QSize(40, 30));
             QCOMPARE(qGray(black.pixel(20, 15)), 0);
         }},
        {"load starts stopped at zero, volume 1",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QSignalSpy loaded(&p, &IMediaPlayer::loaded);
             QSignalSpy states(&p, &IMediaPlayer::stateChanged);
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             QCOMPARE(loaded.count(), 1);
             // Exactly one state change, straight to Stopped; a load never passes through Playing.
             QCOMPARE(states.count(), 1);
             QCOMPARE(states.at(0).at(0).value<MediaState>(), MediaState::Stopped);
             QCOMPARE(p.fileName(), media("clip.mp4"));
             QCOMPARE(p.state(), MediaState::Stopped);
             QCOMPARE(p.currentTime(), MediaTime(0));
             // Allows 50 ms because the real file's reported length need not be exactly 3 s.
             QVERIFY(near(p.duration(), seconds(3), seconds(0.05)));
             QCOMPARE(p.videoSize(), QSizeF(320, 240));
             QCOMPARE(p.volume(), 1.0f);
             QCOMPARE(p.renderFrame(QSize(64, 48)).size(), QSize(64, 48));
         }},
        {"failed load drops the media",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             // The spy is created after the first load, so a count of 0 shows the failed load
             // emits no loaded signal, and the earlier media is dropped as well.
             QSignalSpy loaded(&p, &IMediaPlayer::loaded);
             QVERIFY(!loadAndWait(p, media("no-such-file.mp4")));
             verifyEmpty(p);
             // Checks again after settling, so no late signal from either load may bring media
             // back.
             settle(p);
             verifyEmpty(p);
             QCOMPARE(loaded.count(), 0);
         }},
        {"a new load starts at volume 1",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             p.setVolume(0.3f);
             QCOMPARE(p.volume(), 0.3f);
             // Each new load resets volume to 1, and setVolume clamps to the range 0 to 1: 1.5
             // becomes 1 and -0.5 becomes 0.
             QVERIFY(loadAndWait(p, media("short.mp4")));
             QCOMPARE(p.volume(), 1.0f);
             p.setVolume(1.5f);
             QCOMPARE(p.volume(), 1.0f);
             p.setVolume(-0.5f);
             QCOMPARE(p.volume(), 0.0f);
         }},
        {"seeks clamp to the media and are answered in order",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             QSignalSpy finished(&p, &IMediaPlayer::seekFinished);
             // A target of -5 s is clamped to 0, and currentTime reports the clamped target at
             // once, before seekFinished arrives.
             const SeekSerial below = p.seek(seconds(-5));
             QVERIFY(below > 0);
             QCOMPARE(p.currentTime(), MediaTime(0));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, below), kWaitMs);
             // Five seconds past the end is clamped to the duration.
             const SeekSerial above = p.seek(p.duration() + seconds(5));
             QVERIFY(above > below);
             QCOMPARE(p.currentTime(), p.duration());
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, above), kWaitMs);
             const SeekSerial inside = p.seek(seconds(1.5));
             QCOMPARE(p.currentTime(), seconds(1.5));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, inside), kWaitMs);
             // Once the seek is answered and settled, the real position lies within a frame of the
             // target, and seeking never starts playback.
             settle(p);
             QVERIFY(near(p.currentTime(), seconds(1.5), s.tolerance()));
             QCOMPARE(p.state(), MediaState::Stopped);
         }},
        {"key frame seeks are answered, straight after a load too",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             // Key frames every second: 0.3 s lies between the first two.
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             QSignalSpy finished(&p, &IMediaPlayer::seekFinished);
             const SeekSerial first = p.seek(seconds(0.3), SeekPrecision::Keyframe);
             QVERIFY(first > 0);
             // A key frame seek still reports the requested time at once, even though it may land
             // on a key frame.
             QCOMPARE(p.currentTime(), seconds(0.3));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, first), kWaitMs);
             p.play();
             const SeekSerial playing = p.seek(seconds(1.5), SeekPrecision::Keyframe);
             QVERIFY(playing > first);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, playing), kWaitMs);
             // A seek made while playing leaves the player Playing.
             QCOMPARE(p.state(), MediaState::Playing);
             p.stop();
             // An exact seek after them lands on its target.
             const SeekSerial exact = p.seek(seconds(2.2));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, exact), kWaitMs);
             settle(p);
             QVERIFY(near(p.currentTime(), seconds(2.2), s.tolerance()));
             // A negative key frame seek is clamped to 0 and still gets a new, higher serial.
             QVERIFY(p.seek(seconds(-1), SeekPrecision::Keyframe) > exact);
             QCOMPARE(p.currentTime(), MediaTime(0));
         }},
        {"play at the end of the file stays stopped",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("short.mp4")));
             QSignalSpy finished(&p, &IMediaPlayer::seekFinished);
             const SeekSerial toEnd = p.seek(p.duration());
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, toEnd), kWaitMs);
             settle(p);
             // play() at the very end is refused at once and is still refused after settling, and
             // the position stays at the duration.
             p.play();
             QCOMPARE(p.state(), MediaState::Stopped);
             settle(p);
             QCOMPARE(p.state(), MediaState::Stopped);
             QCOMPARE(p.currentTime(), p.duration());
             // A seek back makes it play again.
             p.seek(0);
             p.play();
             QCOMPARE(p.state(), MediaState::Playing);
         }},
        {"playing to the end reports it once and stops there",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("short.mp4")));
             QSignalSpy ended(&p, &IMediaPlayer::endOfFile);
             s.playToEnd();
             settle(p);
             // Settling first makes sure no second endOfFile follows, and the position is left at
             // the duration, not reset to 0.
             QCOMPARE(ended.count(), 1);
             QCOMPARE(p.state(), MediaState::Stopped);
             QCOMPARE(p.currentTime(), p.duration());
         }},
        {"clear drops the media",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             p.play();
             // The spy is created after play(), so it counts only the state changes from clear():
             // exactly one, to Unavailable.
             QSignalSpy states(&p, &IMediaPlayer::stateChanged);
             p.clear();
             verifyEmpty(p);
             QCOMPARE(states.count(), 1);
             QCOMPARE(states.at(0).at(0).value<MediaState>(), MediaState::Unavailable);
             settle(p);
             verifyEmpty(p);
         }},
        {"asynchronous loads report from the event loop, with their serials",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QSignalSpy loaded(&p, &IMediaPlayer::loaded);
             QSignalSpy failed(&p, &IMediaPlayer::loadFailed);
             const LoadSerial missing = p.loadAsync(media("no-such-file.mp4"));
             // loadAsync always returns a non-zero serial, and a failure is never reported before
             // control returns to the event loop.
             QVERIFY(missing != 0);
             QCOMPARE(failed.count(), 0);
             QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
             QCOMPARE(failed.at(0).at(0).toString(), media("no-such-file.mp4"));
             // loadFailed carries the path at index 0, the reason at index 1 and the load serial
             // at index 2.
             QCOMPARE(failed.at(0).at(2).value<LoadSerial>(), missing);
             verifyEmpty(p);
             const LoadSerial tone = p.loadAsync(media("tone.mp3"));
             // Serials keep rising across loads, failed ones included.
             QVERIFY(tone > missing);
             QCOMPARE(loaded.count(), 0);
             QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWaitMs);
             // loaded carries the load serial as its first argument.
             QCOMPARE(loaded.at(0).at(0).value<LoadSerial>(), tone);
             QCOMPARE(p.fileName(), media("tone.mp3"));
             QCOMPARE(p.state(), MediaState::Stopped);
             QCOMPARE(p.videoSize(), QSizeF(0, 0));
             settle(p);
             // Settling and counting again shows the failure was reported only once.
             QCOMPARE(failed.count(), 1);
         }},
        {"a file that is no media fails with no reason beyond that",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QSignalSpy failed(&p, &IMediaPlayer::loadFailed);
             // A file that exists but holds no media and a missing file both report the same
             // reason, LoadError::Failed.
             for (const char* name : {"notmedia.mp4", "no-such-file.mp4"})
                 QVERIFY(!loadAndWait(p, media(name)));
             QCOMPARE(failed.count(), 2);
             for (const QList<QVariant>& args : std::as_const(failed))
                 QCOMPARE(args.at(1).value<LoadError>(), LoadError::Failed);
             verifyEmpty(p);
         }},
        {"a load reports loaded before the state",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             SignalLog log(p);
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             // loaded comes first, with the state already Stopped, and the separate stateChanged
             // follows it.
             QCOMPARE(log.entries(), QStringList({"loaded Stopped clip.mp4", "Stopped"}));
             // Clearing and settling before log.clear() keeps the Unavailable from clear() out of
             // the checked entries.
             p.clear();
             settle(p);
             log.clear();
             p.loadAsync(media("short.mp4"));
             QVERIFY(log.entries().isEmpty());
             QTRY_VERIFY_WITH_TIMEOUT(!log.entries().isEmpty(), kWaitMs);
             settle(p);
             QCOMPARE(log.entries(), QStringList({"loaded Stopped short.mp4", "Stopped"}));
         }},
        {"a reload passes through Unavailable",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             SignalLog log(p);
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             settle(p);
             log.clear();
             QVERIFY(loadAndWait(p, media("short.mp4")));
             // Loading over loaded media first drops it, so Unavailable comes before the new
             // loaded entry.
             QCOMPARE(log.entries(),
                      QStringList({"Unavailable", "loaded Stopped short.mp4", "Stopped"}));
             p.play();
             settle(p);
             log.clear();
             p.loadAsync(media("clip.mp4"));
             QVERIFY(log.entries().isEmpty());
             // Waits for two entries, then settles so the third has time to arrive before the
             // comparison.
             QTRY_VERIFY_WITH_TIMEOUT(log.entries().size() >= 2, kWaitMs);
             settle(p);
             QCOMPARE(log.entries(),
                      QStringList({"Unavailable", "loaded Stopped clip.mp4", "Stopped"}));
             log.clear();
             // A failed reload still passes through Unavailable, and the state read inside the
             // failure slot is Unavailable, with no loaded entry.
             p.loadAsync(media("no-such-file.mp4"));
             QTRY_VERIFY_WITH_TIMEOUT(log.entries().size() >= 2, kWaitMs);
             settle(p);
             QCOMPARE(log.entries(),
                      QStringList({"Unavailable", "failed no-such-file.mp4 Unavailable"}));
         }},
        {"media that can be drawn reports no picture failure",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QSignalSpy failed(&p, &IMediaPlayer::pictureFailed);
             // Each file, audio-only included, must render a frame of the requested size both
             // stopped and while playing, whatever its own picture shape.
             for (const char* name : {"odd_rot90.mp4", "tone.mp3", "clip.mp4"}) {
                 QVERIFY(loadAndWait(p, media(name)));
                 QCOMPARE(p.renderFrame(QSize(64, 48)).size(), QSize(64, 48));
                 p.play();
                 // Gives the real player time to play and draw before the second render.
                 QTest::qWait(300);
                 QCOMPARE(p.renderFrame(QSize(48, 64)).size(), QSize(48, 64));
                 settle(p);
             }
             QCOMPARE(failed.count(), 0);
         }},
        {"an asynchronous load holds no media until it has loaded",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             p.play();
             settle(p);
             QSignalSpy loaded(&p, &IMediaPlayer::loaded);
             // Between loadAsync and loaded the player reports no media: seek() returns 0 and
             // play() leaves it Unavailable.
             p.loadAsync(media("short.mp4"));
             verifyEmpty(p);
             QCOMPARE(p.seek(seconds(0.5)), SeekSerial(0));
             p.play();
             QCOMPARE(p.state(), MediaState::Unavailable);
             QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWaitMs);
             QCOMPARE(p.fileName(), media("short.mp4"));
             QCOMPARE(p.state(), MediaState::Stopped);
             QCOMPARE(p.currentTime(), MediaTime(0));
             QVERIFY(near(p.duration(), seconds(1), seconds(0.05)));
         }},
        {"a superseded load, refused or not, reports nothing",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             SignalLog log(p);
             // Refused at once (no such file), then superseded by a load.
             p.loadAsync(media("no-such-file.mp4"));
             // The blocking load supersedes the refused one, so the log holds no failed entry for
             // no-such-file.mp4.
             QVERIFY(loadAndWait(p, media("short.mp4")));
             settle(p);
             QCOMPARE(log.entries(), QStringList({"loaded Stopped short.mp4", "Stopped"}));
             // Refused, or on its way, then superseded by a refused load.
             for (const char* first : {"no-such-file.mp4", "clip.mp4"}) {
                 log.clear();
                 p.loadAsync(media(first));
                 p.loadAsync(media("gone.mp4"));
                 // Waits for the second load's failure, then settles so any late report from the
                 // first load would show up.
                 QTRY_VERIFY_WITH_TIMEOUT(log.entries().contains("failed gone.mp4 Unavailable"),
                                          kWaitMs);
                 settle(p);
                 QCOMPARE(log.entries().filter(QStringLiteral("failed")),
                          QStringList({"failed gone.mp4 Unavailable"}));
                 // Joining the entries searches them all for a loaded entry at once.
                 QVERIFY(!log.entries().join(' ').contains(QStringLiteral("loaded")));
             }
             // Refused or on its way, then cleared.
             for (const char* first : {"no-such-file.mp4", "clip.mp4"}) {
                 log.clear();
                 p.loadAsync(media(first));
                 p.clear();
                 settle(p);
                 // The pause between the two settles gives the real player time to deliver a late
                 // result from the cleared load; none may appear.
                 QTest::qWait(200);
                 settle(p);
                 QCOMPARE(log.entries().filter(QRegularExpression("^(loaded|failed)")),
                          QStringList());
                 verifyEmpty(p);
             }
         }},
        {"tracks list the audio and subtitle tracks with their details",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             // A player with no media lists no tracks.
             QVERIFY(p.tracks().isEmpty());
             QVERIFY(loadAndWait(p, media("tracks.mkv")));
             const QList<MediaTrack> audio = ofKind(p, TrackKind::Audio);
             QCOMPARE(audio.size(), 2);
             QCOMPARE(audio.at(0).language, QStringLiteral("jpn"));
             QCOMPARE(audio.at(0).title, QStringLiteral("Japanese"));
             QCOMPARE(audio.at(0).channels, QStringLiteral("stereo"));
             QCOMPARE(audio.at(1).language, QStringLiteral("eng"));
             QCOMPARE(audio.at(1).title, QStringLiteral("English"));
             QCOMPARE(audio.at(1).channels, QStringLiteral("mono"));
             // Ids are only required to be positive and distinct, not to have fixed values.
             QVERIFY(audio.at(0).id > 0 && audio.at(1).id > 0 && audio.at(0).id != audio.at(1).id);
             QCOMPARE(selectedId(p, TrackKind::Audio), audio.at(0).id);
             const QList<MediaTrack> subtitles = ofKind(p, TrackKind::Subtitle);
             QCOMPARE(subtitles.size(), 1);
             QCOMPARE(subtitles.at(0).language, QStringLiteral("eng"));
             // Embedded subtitles are not external and have no file path.
             QVERIFY(!subtitles.at(0).external);
             QVERIFY(subtitles.at(0).file.isEmpty());
             // Loading another file replaces the track list entirely.
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             QCOMPARE(ofKind(p, TrackKind::Audio).size(), 1);
             QCOMPARE(ofKind(p, TrackKind::Subtitle).size(), 0);
             p.clear();
             // clear() empties the track list at once.
             QVERIFY(p.tracks().isEmpty());
         }},
        {"another audio track plays on from the same position",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("tracks.mkv")));
             QSignalSpy finished(&p, &IMediaPlayer::seekFinished);
             // Seeks to 4 s and settles first, so the track switch starts from a known position.
             const SeekSerial serial = p.seek(seconds(4));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             settle(p);
             QSignalSpy changed(&p, &IMediaPlayer::tracksChanged);
             QSignalSpy loaded(&p, &IMediaPlayer::loaded);
             const std::int64_t english = ofKind(p, TrackKind::Audio).at(1).id;
             p.selectAudioTrack(english);
             // The new selection shows at once, while tracksChanged comes later from the event
             // loop and never inside the call.
             QCOMPARE(selectedId(p, TrackKind::Audio), english);
             QCOMPARE(changed.count(), 0);
             QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
             settle(p);
             QCOMPARE(selectedId(p, TrackKind::Audio), english);
             // Switching audio while stopped neither moves the position nor starts playback.
             QVERIFY(near(p.currentTime(), seconds(4), s.tolerance()));
             QCOMPARE(p.state(), MediaState::Stopped);
             // While playing: it plays on, neither from the start nor reloaded.
             p.play();
             const std::int64_t japanese = ofKind(p, TrackKind::Audio).at(0).id;
             p.selectAudioTrack(japanese);
             settle(p);
             QCOMPARE(selectedId(p, TrackKind::Audio), japanese);
             QCOMPARE(p.state(), MediaState::Playing);
             // The position has not gone back to the start, and no loaded signal shows a reload.
             QVERIFY(p.currentTime() >= seconds(4) - s.tolerance());
             QCOMPARE(loaded.count(), 0);
             // Ids of no audio track change nothing.
             changed.clear();
             // Neither 0 nor 99 is an audio track id; unlike subtitles, 0 does not turn audio off.
             p.selectAudioTrack(0);
             p.selectAudioTrack(99);
             settle(p);
             QCOMPARE(selectedId(p, TrackKind::Audio), japanese);
             QCOMPARE(changed.count(), 0);
         }},
        {"subtitles turn off and on and load from a file",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             QVERIFY(loadAndWait(p, media("tracks.mkv")));
             const std::int64_t embedded = ofKind(p, TrackKind::Subtitle).at(0).id;
             QSignalSpy changed(&p, &IMediaPlayer::tracksChanged);
             QSignalSpy failed(&p, &IMediaPlayer::subtitleFileFailed);
             // Selects the embedded track first, so turning subtitles off afterwards is a real
             // change.
             p.selectSubtitleTrack(embedded);
             QCOMPARE(selectedId(p, TrackKind::Subtitle), embedded);
             settle(p);
             // For subtitles, 0 means off, and the selection shows it at once.
             p.selectSubtitleTrack(0);
             QCOMPARE(selectedId(p, TrackKind::Subtitle), 0);
             QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
             settle(p);
             QCOMPARE(selectedId(p, TrackKind::Subtitle), 0);
             changed.clear();
             // The added file becomes a second, external subtitle track with its path, is
             // selected, and leaves the loaded media unchanged.
             p.addSubtitleFile(media("extra.srt"));
             QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, kWaitMs);
             settle(p);
             const QList<MediaTrack> subtitles = ofKind(p, TrackKind::Subtitle);
             QCOMPARE(subtitles.size(), 2);
             QVERIFY(subtitles.at(1).external);
             QCOMPARE(subtitles.at(1).file, media("extra.srt"));
             QCOMPARE(selectedId(p, TrackKind::Subtitle), subtitles.at(1).id);
             QCOMPARE(p.fileName(), media("tracks.mkv"));
             QCOMPARE(failed.count(), 0);
             // The embedded track again, then a file that holds no subtitles.
             p.selectSubtitleTrack(embedded);
             settle(p);
             QCOMPARE(selectedId(p, TrackKind::Subtitle), embedded);
             // Each failing file reports subtitleFileFailed with its path; takeFirst() removes
             // that entry so the next wait needs a new signal.
             for (const char* bad : {"notsub.srt", "no-such-file.srt"}) {
                 p.addSubtitleFile(media(bad));
                 QTRY_VERIFY_WITH_TIMEOUT(failed.count() > 0, kWaitMs);
                 QCOMPARE(failed.takeFirst().at(0).toString(), media(bad));
             }
             settle(p);
             // Failed files add no track and keep the earlier selection and state.
             QCOMPARE(ofKind(p, TrackKind::Subtitle).size(), 2);
             QCOMPARE(selectedId(p, TrackKind::Subtitle), embedded);
             QCOMPARE(p.state(), MediaState::Stopped);
             // A subtitle file's track belongs to the media it was added to.
             QVERIFY(loadAndWait(p, media("tracks.mkv")));
             QCOMPARE(ofKind(p, TrackKind::Subtitle).size(), 1);
         }},
        {"speed is clamped, kept while the file plays and 1 for each new load",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             // Without media setSpeed is ignored and speed stays 1.
             p.setSpeed(2.0);
             QCOMPARE(p.speed(), 1.0);
             QVERIFY(loadAndWait(p, media("clip.mp4")));
             QCOMPARE(p.speed(), 1.0);
             p.setSpeed(1.5);
             QCOMPARE(p.speed(), 1.5);
             p.play();
             settle(p);
             QCOMPARE(p.speed(), 1.5);
             QCOMPARE(p.state(), MediaState::Playing);
             // Values outside the allowed range are clamped to kMaxSpeed or kMinSpeed.
             p.setSpeed(10.0);
             QCOMPARE(p.speed(), IMediaPlayer::kMaxSpeed);
             p.setSpeed(0.1);
             QCOMPARE(p.speed(), IMediaPlayer::kMinSpeed);
             // Even a changed speed of 2 goes back to 1 on a new load, and again on clear().
             p.setSpeed(2.0);
             QVERIFY(loadAndWait(p, media("short.mp4")));
             QCOMPARE(p.speed(), 1.0);
             p.clear();
             QCOMPARE(p.speed(), 1.0);
         }},
        {"frame steps stop and move one frame either way",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             // One frame, taken as a twenty-fifth of a second.
             const MediaTime frame = seconds(1.0 / 25);
             // Stepping needs video: with no media or an audio-only file it returns serial 0.
             QCOMPARE(p.stepFrame(true), SeekSerial(0));
             QVERIFY(loadAndWait(p, media("tone.mp3")));
             QCOMPARE(p.stepFrame(true), SeekSerial(0));
             QVERIFY(loadAndWait(p, media("moving.mp4")));
             QSignalSpy finished(&p, &IMediaPlayer::seekFinished);
             // Frame 30 is at 1.2 s.
             const SeekSerial start = p.seek(30 * frame);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, start), kWaitMs);
             p.play();
             // Stepping while playing stops playback, and the position moves at once to frame 31,
             // 1.24 s, within half a frame.
             SeekSerial serial = p.stepFrame(true);
             QVERIFY(serial > start);
             QCOMPARE(p.state(), MediaState::Stopped);
             QVERIFY(near(p.currentTime(), 31 * frame, frame / 2));
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             // Three steps back, each answered before the next, take the position from frame 31 to
             // frame 28, 1.12 s.
             for (int i = 0; i < 3; ++i) {
                 serial = p.stepFrame(false);
                 QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             }
             settle(p);
             QCOMPARE(p.state(), MediaState::Stopped);
             QVERIFY(near(p.currentTime(), 28 * frame, frame / 2));
             // At the first frame a step back stays there.
             serial = p.seek(0);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             // A step back at the first frame still returns a serial but leaves the position at 0.
             serial = p.stepFrame(false);
             QVERIFY(serial > 0);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             settle(p);
             QCOMPARE(p.currentTime(), MediaTime(0));
             // At the last frame a step forward stays there: the file does
             // not end.
             QSignalSpy ended(&p, &IMediaPlayer::endOfFile);
             // The last frame starts one frame before the duration.
             serial = p.seek(p.duration() - frame);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             serial = p.stepFrame(true);
             QTRY_VERIFY_WITH_TIMEOUT(seekAnswered(finished, serial), kWaitMs);
             settle(p);
             QVERIFY(near(p.currentTime(), p.duration() - frame, frame / 2));
             QCOMPARE(ended.count(), 0);
             QCOMPARE(p.state(), MediaState::Stopped);
         }},
        {"a still picture has no length and says so",
         [](Subject& s) {
             IMediaPlayer& p = s.player();
             // A player with no media is not a still picture.
             QVERIFY(!p.isStillPicture());
             QVERIFY(loadAndWait(p, media("moving-29.png")));
             QVERIFY(p.isStillPicture());
             QCOMPARE(p.duration(), MediaTime(0));
             QCOMPARE(p.videoSize(), QSizeF(320, 240));
             // A still can be played even though it has no length.
             p.play();
             QCOMPARE(p.state(), MediaState::Playing);
             for (const char* other : {"clip.mp4", "tone.mp3"}) {
                 QVERIFY(loadAndWait(p, media(other)));
                 QVERIFY(!p.isStillPicture());
             }
             QVERIFY(loadAndWait(p, media("moving-29.png")));
             // clear() resets the still-picture flag.
             p.clear();
             QVERIFY(!p.isStillPicture());
         }},
    };
    return table;
}

} // namespace

class TestPlayerContract : public QObject {
    Q_OBJECT

private slots:
    // Sets the numeric locale to C before any player exists, because libmpv expects that locale.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void contract_data();
    void contract();
    void oneViewPerPlayer_data();
    void oneViewPerPlayer();
};

void TestPlayerContract::contract_data() {
    // Adds one row per case for each subject, labelled "fake" and "mpv".
    test::addContractRows(cases(), "fake", "mpv");
}

void TestPlayerContract::contract() {
    // Builds the subject named by the current row and runs that row's case on it.
    test::runContractRow<FakeSubject, MpvSubject>(cases());
}

void TestPlayerContract::oneViewPerPlayer_data() {
    // real picks the libmpv back end; false picks the fake.
    QTest::addColumn<bool>("real");
    QTest::newRow("fake") << false;
    QTest::newRow("mpv") << true;
}

// IMediaBackend::createView(): one view per player, and only of players of
// the same back end; a player whose view has gone may get a new one.
void TestPlayerContract::oneViewPerPlayer() {
    QFETCH(bool, real);
    MpvBackend mpv;
    FakeMediaBackend fake;
    // The back end under test and the other one, which makes the foreign player that must be
    // refused.
    IMediaBackend& backend = real ? static_cast<IMediaBackend&>(mpv) : fake;
    IMediaBackend& other = real ? static_cast<IMediaBackend&>(fake) : mpv;
    // The parent owns the view widgets; it is declared after both back ends, so it is destroyed
    // before them.
    QWidget parent;
    const std::unique_ptr<IMediaPlayer> player =
        backend.createPlayer(QStringLiteral("contract"), PlayerProfile::Main);
    const std::unique_ptr<IMediaPlayer> foreign =
        other.createPlayer(QStringLiteral("foreign"), PlayerProfile::Main);

    // The first view for a player succeeds and is parented to the given widget.
    IMediaView* view = backend.createView(*player, &parent);
    QVERIFY(view);
    QCOMPARE(view->player(), player.get());
    QCOMPARE(view->widget()->parentWidget(), &parent);
    // A second view for the same player and a view for another back end's player are both refused
    // with nullptr.
    QCOMPARE(backend.createView(*player, &parent), nullptr);
    QCOMPARE(backend.createView(*foreign, &parent), nullptr);

    // Deleting the view's widget ends that view, after which the player may get a new one; the old
    // view pointer is not used again.
    delete view->widget();
    IMediaView* again = backend.createView(*player, &parent);
    QVERIFY(again);
    QCOMPARE(again->player(), player.get());
}

QTEST_MAIN(TestPlayerContract)
#include "tst_playercontract.moc"
