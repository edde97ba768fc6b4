#pragma once

#include "platform/api/IMediaPlayer.h"
#include "playback/PlaybackContext.h"
#include "playback/SubtitleFiles.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

namespace velumo {

// One item of the audio or subtitle menu.
struct TrackChoice {
    QString label;
    // The player's track; 0 for the subtitle menu's オフ, and for a subtitle
    // file beside the media that the player has not loaded (`file`).
    std::int64_t id = 0;
    QString file;
    bool selected = false;

    friend bool operator==(const TrackChoice&, const TrackChoice&) = default;
};

// The audio and subtitle tracks of the main player's file as the menus
// show them, and the choices made there, by a drop or through the open
// dialog. Subtitle files beside the file (subtitleFilesBeside()) are looked
// for once per load and listed after the player's tracks unless the player
// has loaded them already. GUI thread only; player and dialogs must outlive
// this object.
class Tracks : public QObject {
    Q_OBJECT
public:
    // Uses the context's main player and dialogs.
    explicit Tracks(const PlaybackContext& context, QObject* parent = nullptr);

    // 音声: the audio tracks by language, title and channel layout.
    QList<TrackChoice> audioChoices() const;
    // 字幕: オフ first (selected while no subtitle shows), then the
    // subtitle tracks by language and title, then the files beside the
    // media not loaded yet. Empty without media.
    QList<TrackChoice> subtitleChoices() const;

    void chooseAudio(const TrackChoice& choice);
    // A track shows, a file beside is loaded and shown, オフ hides them.
    void chooseSubtitle(const TrackChoice& choice);
    // "ファイルから読み込む": asks for a subtitle file through the open
    // dialog and loads it for the playing file.
    void loadFromDialog();
    // A file dropped onto the video: a subtitle file (by its extension) is
    // loaded for the playing file and shown, and true returned; for other
    // files, or without media, false (the drop is the caller's).
    bool dropFile(const QString& path);

    // The label of a track as the menus show it ("日本語 Japanese (stereo)",
    // "トラック 2" when the file states nothing).
    static QString label(const MediaTrack& track);
    // The language as the menus name it: "日本語" for ja or jpn and the
    // like; other codes as they are.
    static QString languageName(const QString& code);
    // The open dialog's filter for subtitle files.
    static QString dialogFilter();

signals:
    // The choices changed: a load, a track came, another was chosen.
    void changed();
    // A subtitle file could not be loaded; `text` says which, for the
    // file-name label.
    void subtitleFailed(const QString& text);

private:
    IMediaPlayer& m_player;
    IDialogs& m_dialogs;
    QList<SubtitleFile> m_beside;
};

// Makes `to`, which has just loaded the file `from` plays, show the subtitle
// `from` shows (none, one of the file's own tracks, or a subtitle file), so
// that a picture taken through `to` (a snapshot) shows what the main view
// shows. Call on `to`'s loaded(); the choice reaches `to` before any seek
// made after this call. Nothing happens when the two hold different files.
void mirrorSubtitle(const IMediaPlayer& from, IMediaPlayer& to);

} // namespace velumo
