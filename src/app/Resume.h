#pragma once

#include "app/IniFile.h"
#include "app/ResumePositions.h"
#include "platform/api/IMediaPlayer.h"
#include "playback/PlaybackContext.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace velumo {

// Whether a file of `duration` left at `position` starts there next time:
// files of 10 minutes or more, left after their first minute and before
// their last 5 %. Media without a known length (streams) never does.
bool worthResuming(MediaTime position, MediaTime duration);

// 続きから再生 in the settings file: the section and key below, "0" when
// off. Only a choice that differs from the default (on) adds the section, at
// the end of the file; a section present is written in place.
inline constexpr const char* kResumeSection = "tuzuki";
inline constexpr const char* kResumeKey = "saisei";
bool readResumeEnabled(const IniFile& ini);
void writeResumeEnabled(IniFile& ini, bool enabled);

// Resumes files where they were left. Follows the main player: the file it
// loaded, its position (noted each second while it plays, and at every
// stop, seek and end), and its drop (a start of another entry, clear()).
// A file is left by its drop or by leave() (at a close, before a hand-over);
// then its position is remembered when worthResuming(), else forgotten.
// While a file plays the store is written each minute, so a player killed
// outright loses at most the last minute. A loaded file whose position is
// remembered starts there (an exact seek on loaded()), and resumed() tells
// the file-name label. With resuming off nothing is remembered, forgotten
// or resumed. GUI thread only; player and store must outlive this object.
class Resume : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoteIntervalMs = 1000;
    static constexpr int kSaveIntervalMs = 60'000;

    // Follows the context's main player.
    Resume(const PlaybackContext& context, ResumePositions& store, QObject* parent = nullptr);

    // How often the position is noted and the store written while playing
    // (kNoteIntervalMs, kSaveIntervalMs unless set; for tests).
    void setIntervals(int noteMs, int saveMs);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The playing file is left now (a close, a hand-over): its position is
    // remembered or forgotten, and the store written on the worker. At a
    // close, call the store's saveNow() afterwards.
    void leave();
    // 最初から再生: the playing file starts again at 0 and is forgotten.
    void startOver();

    // The label's text for a file resumed at `position`: "HH:MM:SS から再生".
    static QString resumedText(MediaTime position);

signals:
    // The loaded file was started at `position`; `text` as resumedText().
    void resumed(velumo::MediaTime position, const QString& text);

private:
    void onLoaded();
    void onState(MediaState state);
    void note();
    // Remembers or forgets the noted file as it was last noted.
    void commit();
    void onSaveTick();

    IMediaPlayer& m_player;
    ResumePositions& m_store;
    bool m_enabled = true;
    // The file the player holds (empty: none), its length and where it was
    // last noted.
    QString m_file;
    MediaTime m_duration = 0;
    MediaTime m_position = 0;
    QTimer m_noteTimer;
    QTimer m_saveTimer;
};

} // namespace velumo
