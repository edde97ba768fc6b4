// The audio and subtitle menus' choices against the fake player.

#include "ContextFor.h"
#include "FakeDialogs.h"
#include "FakeMediaPlayer.h"
#include "playback/Tracks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QFile>

using namespace velumo;

namespace {

// Builds a MediaTrack from the given fields; external and file keep their defaults unless set
// afterwards.
MediaTrack track(TrackKind kind, std::int64_t id, const QString& language, const QString& title,
                 const QString& channels, bool selected) {
    MediaTrack t;
    t.kind = kind;
    t.id = id;
    t.language = language;
    t.title = title;
    t.channels = channels;
    t.selected = selected;
    return t;
}

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("1\n") == 2;
}

// Appends " *" to the chosen entry, so one list compares both the labels and the selection.
QStringList labels(const QList<TrackChoice>& choices) {
    QStringList result;
    for (const TrackChoice& c : choices)
        result.append(c.label + (c.selected ? QStringLiteral(" *") : QString()));
    return result;
}

} // namespace

class TestTracks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void labels_data();
    void labels();
    void audioChoicesSwitch();
    void subtitleChoicesOffTracksAndFilesBeside();
    void droppedAndChosenFiles();
    void snapshotPlayerShowsTheSameSubtitle();

private:
    QTemporaryDir m_dir;
    QString m_film;
};

// init runs before each test, but m_dir lives as long as the test object, so files touched by one
// test are still there in the next; droppedAndChosenFiles uses the stem movie so that the film
// subtitles do not appear.
void TestTracks::init() {
    QVERIFY(m_dir.isValid());
    m_film = m_dir.filePath(QStringLiteral("film.mkv"));
}

void TestTracks::labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("label");
    // The label is the language's name, then the title, then the channels in parentheses, each
    // left out when empty. A known code of two or three letters is named even with a region, and
    // an unknown one is shown as it is. A title equal to the name is not repeated, and with
    // nothing at all the track number, 3 here, is used.
    QTest::newRow("all") << "jpn"
                         << "Japanese"
                         << "stereo"
                         << "日本語 Japanese (stereo)";
    QTest::newRow("two letters, region") << "en-US"
                                         << ""
                                         << "5.1(side)"
                                         << "英語 (5.1(side))";
    QTest::newRow("unknown code") << "tlh"
                                  << ""
                                  << ""
                                  << "tlh";
    QTest::newRow("title alone") << ""
                                 << "Commentary"
                                 << ""
                                 << "Commentary";
    QTest::newRow("title repeats the language") << "ja"
                                                << "日本語"
                                                << ""
                                                << "日本語";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "トラック 3";
}

void TestTracks::labels() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, channels);
    QFETCH(QString, label);
    QCOMPARE(Tracks::label(track(TrackKind::Audio, 3, language, title, channels, false)), label);
}

void TestTracks::audioChoicesSwitch() {
    FakeMediaPlayer player;
    FakeDialogs dialogs;
    const test::ContextFor c(player, dialogs);
    Tracks tracks(c.context);
    player.addMedia(m_film, 3600 * kUnitsPerSecond);
    player.setTracks(m_film, {track(TrackKind::Audio, 1, "jpn", "", "stereo", true),
                              track(TrackKind::Audio, 2, "eng", "", "5.1", false)});
    // Before a file is loaded there are no choices; loading emits changed once.
    QVERIFY(tracks.audioChoices().isEmpty());
    QSignalSpy changed(&tracks, &Tracks::changed);
    QVERIFY(player.load(m_film));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(::labels(tracks.audioChoices()), QStringList({"日本語 (stereo) *", "英語 (5.1)"}));
    player.seek(600 * kUnitsPerSecond);
    player.play();
    // The switch keeps the 600 s position and the playing state, and the file is still loaded only
    // once.
    tracks.chooseAudio(tracks.audioChoices().at(1));
    QCOMPARE(::labels(tracks.audioChoices()), QStringList({"日本語 (stereo)", "英語 (5.1) *"}));
    // The second changed may arrive later, so the test waits for it.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(player.currentTime(), 600 * kUnitsPerSecond);
    QCOMPARE(player.state(), MediaState::Playing);
    QCOMPARE(player.loads.size(), 1);
}

void TestTracks::subtitleChoicesOffTracksAndFilesBeside() {
    FakeMediaPlayer player;
    FakeDialogs dialogs;
    const test::ContextFor c(player, dialogs);
    Tracks tracks(c.context);
    QVERIFY(touch(m_dir.filePath(QStringLiteral("film.ja.srt"))));
    QVERIFY(touch(m_dir.filePath(QStringLiteral("film.srt"))));
    const QString loaded = m_dir.filePath(QStringLiteral("film.srt"));
    // Marked external with film.srt as its file, this track stands for the subtitle the player
    // loaded by itself.
    MediaTrack external = track(TrackKind::Subtitle, 2, "", "", "", false);
    external.external = true;
    external.file = loaded;
    player.addMedia(m_film, 3600 * kUnitsPerSecond);
    player.setTracks(m_film, {track(TrackKind::Audio, 1, "jpn", "", "", true),
                              track(TrackKind::Subtitle, 1, "eng", "Full", "", true), external});
    // Registers film.ja.srt with the fake, with language ja, so that choosing it can load.
    player.addSubtitle(m_dir.filePath(QStringLiteral("film.ja.srt")), QStringLiteral("ja"));
    QVERIFY(tracks.subtitleChoices().isEmpty());
    QVERIFY(player.load(m_film));
    // The file the player loaded by itself is listed once, as its track.
    QCOMPARE(::labels(tracks.subtitleChoices()),
             QStringList({"オフ", "英語 Full *", "film.srt", "日本語 film.ja.srt"}));
    QSignalSpy changed(&tracks, &Tracks::changed);
    tracks.chooseSubtitle(tracks.subtitleChoices().at(0));
    QCOMPARE(::labels(tracks.subtitleChoices()),
             QStringList({"オフ *", "英語 Full", "film.srt", "日本語 film.ja.srt"}));
    QTRY_COMPARE(changed.count(), 1);
    // A file beside is loaded and shown, and from then on listed as a track.
    tracks.chooseSubtitle(tracks.subtitleChoices().at(3));
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(::labels(tracks.subtitleChoices()),
             QStringList({"オフ", "英語 Full", "film.srt", "日本語 film.ja.srt *"}));
    // The loaded file takes id 3, next after the subtitle ids 1 and 2.
    QCOMPARE(tracks.subtitleChoices().at(3).id, 3);
    tracks.chooseSubtitle(tracks.subtitleChoices().at(1));
    QCOMPARE(tracks.subtitleChoices().at(1).selected, true);
    // Clearing the player leaves no choices, not even off.
    player.clear();
    QVERIFY(tracks.subtitleChoices().isEmpty());
}

void TestTracks::droppedAndChosenFiles() {
    FakeMediaPlayer player;
    FakeDialogs dialogs;
    const test::ContextFor c(player, dialogs);
    Tracks tracks(c.context);
    // No subtitle files beside this one.
    const QString movie = m_dir.filePath(QStringLiteral("movie.mkv"));
    const QString good = m_dir.filePath(QStringLiteral("other.ass"));
    const QString bad = m_dir.filePath(QStringLiteral("broken.srt"));
    player.addMedia(movie, 3600 * kUnitsPerSecond);
    player.addSubtitle(good);
    // A drop before any file is loaded is refused.
    QVERIFY(!tracks.dropFile(good));
    QVERIFY(player.load(movie));
    // A file that is no subtitle is refused.
    QVERIFY(!tracks.dropFile(m_dir.filePath(QStringLiteral("clip.mp4"))));
    // The drop adds other.ass as a second, selected choice without loading the movie again.
    QVERIFY(tracks.dropFile(good));
    QTRY_COMPARE(tracks.subtitleChoices().size(), 2);
    QVERIFY(tracks.subtitleChoices().at(1).selected);
    QCOMPARE(player.fileName(), movie);
    QCOMPARE(player.loads, QStringList({movie}));

    QSignalSpy failed(&tracks, &Tracks::subtitleFailed);
    // broken.srt was never added to the fake, so loading it fails and subtitleFailed names the
    // file.
    dialogs.openFileAnswer = bad;
    tracks.loadFromDialog();
    // The dialog is opened once, with Tracks::dialogFilter as its only filter.
    QCOMPARE(dialogs.openFilters, QStringList({Tracks::dialogFilter()}));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("broken.srt の字幕を読み込めません"));
    // Cancelled: nothing.
    dialogs.openFileAnswer.clear();
    tracks.loadFromDialog();
    // The short wait lets any queued load run before the count is checked.
    QTest::qWait(10);
    QCOMPARE(tracks.subtitleChoices().size(), 2);
}

void TestTracks::snapshotPlayerShowsTheSameSubtitle() {
    FakeMediaPlayer main;
    FakeMediaPlayer snap(PlayerProfile::Snapshot);
    const QString extra = m_dir.filePath(QStringLiteral("extra.srt"));
    for (FakeMediaPlayer* p : {&main, &snap}) {
        p->addMedia(m_film, 3600 * kUnitsPerSecond);
        p->setTracks(m_film, {track(TrackKind::Subtitle, 1, "eng", "", "", true),
                              track(TrackKind::Subtitle, 2, "jpn", "", "", false)});
        p->addSubtitle(extra);
    }
    QVERIFY(main.load(m_film));
    QVERIFY(snap.load(m_film));
    // Names the selected subtitle: an external track by its file, an embedded one by its id, and
    // off when none is selected.
    const auto shown = [](const IMediaPlayer& p) {
        for (const MediaTrack& t : p.tracks()) {
            if (t.kind == TrackKind::Subtitle && t.selected)
                return t.external ? t.file : QString::number(t.id);
        }
        return QStringLiteral("off");
    };
    // mirrorSubtitle makes snap show what main shows: track 2 here, then off once main selects
    // track 0.
    main.selectSubtitleTrack(2);
    mirrorSubtitle(main, snap);
    QCOMPARE(shown(snap), QStringLiteral("2"));
    main.selectSubtitleTrack(0);
    mirrorSubtitle(main, snap);
    QCOMPARE(shown(snap), QStringLiteral("off"));
    // A file added to main is loaded into snap when mirrored.
    main.addSubtitleFile(extra);
    QTRY_COMPARE(shown(main), extra);
    mirrorSubtitle(main, snap);
    QTRY_COMPARE(shown(snap), extra);
    // Already loaded there: chosen again, not loaded twice.
    snap.selectSubtitleTrack(1);
    mirrorSubtitle(main, snap);
    QCOMPARE(shown(snap), extra);
    // Three tracks mean extra.srt was selected again and not added a second time.
    QCOMPARE(snap.tracks().size(), 3);
    // Another file: nothing.
    snap.clear();
    // With the snapshot player cleared, mirroring loads nothing into it.
    mirrorSubtitle(main, snap);
    QVERIFY(snap.tracks().isEmpty());
}

QTEST_GUILESS_MAIN(TestTracks)
#include "tst_tracks.moc"
