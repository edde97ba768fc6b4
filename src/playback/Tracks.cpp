/*
 * Builds the audio and subtitle menus from the main player's tracks and applies the choices back
 * to it. The constructor keeps m_beside, the subtitle files beside the loaded file, in step with
 * the player: it is rescanned on each load and cleared when the player becomes unavailable, with
 * changed() raised each time. mirrorSubtitle() copies the subtitle choice to a second player
 * holding the same file.
 */
#include "playback/Tracks.h"

#include "platform/api/IDialogs.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace velumo {

namespace {

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Tracks::Tracks(const PlaybackContext& context, QObject* parent)
    : QObject(parent), m_player(context.mainPlayer), m_dialogs(context.dialogs) {
    // Scanning once per load keeps the folder read out of subtitleChoices().
    connect(&m_player, &IMediaPlayer::loaded, this, [this] {
        m_beside = subtitleFilesBeside(m_player.fileName());
        emit changed();
    });
    connect(&m_player, &IMediaPlayer::stateChanged, this, [this](MediaState state) {
        // Only a non-empty list is cleared, so changed() is not raised when nothing changes.
        if (state == MediaState::Unavailable && !m_beside.isEmpty()) {
            m_beside.clear();
            emit changed();
        }
    });
    connect(&m_player, &IMediaPlayer::tracksChanged, this, &Tracks::changed);
    connect(&m_player, &IMediaPlayer::subtitleFileFailed, this, [this](const QString& path) {
        emit subtitleFailed(fileNameOf(path) + QStringLiteral(" の字幕を読み込めません"));
    });
}

QString Tracks::languageName(const QString& code) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("jpn"), QStringLiteral("日本語")},
        {QStringLiteral("en"), QStringLiteral("英語")},
        {QStringLiteral("eng"), QStringLiteral("英語")},
        {QStringLiteral("zh"), QStringLiteral("中国語")},
        {QStringLiteral("chi"), QStringLiteral("中国語")},
        {QStringLiteral("zho"), QStringLiteral("中国語")},
        {QStringLiteral("ko"), QStringLiteral("韓国語")},
        {QStringLiteral("kor"), QStringLiteral("韓国語")},
        {QStringLiteral("fr"), QStringLiteral("フランス語")},
        {QStringLiteral("fre"), QStringLiteral("フランス語")},
        {QStringLiteral("fra"), QStringLiteral("フランス語")},
        {QStringLiteral("de"), QStringLiteral("ドイツ語")},
        {QStringLiteral("ger"), QStringLiteral("ドイツ語")},
        {QStringLiteral("deu"), QStringLiteral("ドイツ語")},
        {QStringLiteral("es"), QStringLiteral("スペイン語")},
        {QStringLiteral("spa"), QStringLiteral("スペイン語")},
        {QStringLiteral("it"), QStringLiteral("イタリア語")},
        {QStringLiteral("ita"), QStringLiteral("イタリア語")},
        {QStringLiteral("ru"), QStringLiteral("ロシア語")},
        {QStringLiteral("rus"), QStringLiteral("ロシア語")},
    };
    // "ja-JP", "en_US": the language before the region.
    const QString base = code.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    // "en_US" gives "en" and so 英語. A code not in the table comes back as given, with case and
    // region kept: "pt-BR" stays "pt-BR".
    return names.value(base, code);
}

QString Tracks::label(const MediaTrack& track) {
    QStringList parts;
    if (!track.language.isEmpty())
        parts.append(languageName(track.language));
    // A title equal to the language name already added is not repeated, and an external track
    // without a title shows its file name. Example: language jpn, title Japanese and channels
    // stereo give "日本語 Japanese (stereo)".
    if (!track.title.isEmpty() && !parts.contains(track.title))
        parts.append(track.title);
    else if (track.title.isEmpty() && track.external && !track.file.isEmpty())
        parts.append(fileNameOf(track.file));
    if (!track.channels.isEmpty())
        parts.append(QStringLiteral("(%1)").arg(track.channels));
    if (parts.isEmpty())
        return QStringLiteral("トラック %1").arg(track.id);
    return parts.join(QLatin1Char(' '));
}

QString Tracks::dialogFilter() {
    return QStringLiteral("字幕 (*.srt *.ass *.ssa *.vtt *.sub)");
}

QList<TrackChoice> Tracks::audioChoices() const {
    QList<TrackChoice> choices;
    for (const MediaTrack& track : m_player.tracks()) {
        if (track.kind == TrackKind::Audio)
            choices.append({label(track), track.id, track.file, track.selected});
    }
    return choices;
}

QList<TrackChoice> Tracks::subtitleChoices() const {
    QList<TrackChoice> choices;
    // Without media there is no menu, not even オフ.
    if (m_player.state() == MediaState::Unavailable)
        return choices;
    const QList<MediaTrack> tracks = m_player.tracks();
    bool any = false;
    QStringList loadedFiles;
    for (const MediaTrack& track : tracks) {
        if (track.kind != TrackKind::Subtitle)
            continue;
        choices.append({label(track), track.id, track.file, track.selected});
        any = any || track.selected;
        if (!track.file.isEmpty())
            loadedFiles.append(track.file);
    }
    for (const SubtitleFile& file : m_beside) {
        // A file the player has already loaded appears once, as its track; the test compares paths
        // exactly.
        if (loadedFiles.contains(file.path))
            continue;
        QString text = fileNameOf(file.path);
        if (!file.language.isEmpty())
            text = languageName(file.language) + QLatin1Char(' ') + text;
        // Id 0 with a path tells chooseSubtitle() to load the file rather than select a track.
        choices.append({text, 0, file.path, false});
    }
    // Prepended after the loop so that it is selected exactly when no subtitle track was.
    choices.prepend({QStringLiteral("オフ"), 0, QString(), !any});
    return choices;
}

void Tracks::chooseAudio(const TrackChoice& choice) {
    // Audio has no off choice; an id of 0 does nothing.
    if (choice.id > 0)
        m_player.selectAudioTrack(choice.id);
}

void Tracks::chooseSubtitle(const TrackChoice& choice) {
    // Id 0 without a file is オフ and selects track 0.
    if (choice.id > 0)
        m_player.selectSubtitleTrack(choice.id);
    else if (!choice.file.isEmpty())
        m_player.addSubtitleFile(choice.file);
    else
        m_player.selectSubtitleTrack(0);
}

void Tracks::loadFromDialog() {
    if (m_player.state() == MediaState::Unavailable)
        return;
    const QString path = m_dialogs.openFile(dialogFilter());
    // The file may have changed while the dialog was open: the subtitles
    // go with the one playing now.
    if (!path.isEmpty() && m_player.state() != MediaState::Unavailable)
        m_player.addSubtitleFile(path);
}

bool Tracks::dropFile(const QString& path) {
    if (m_player.state() == MediaState::Unavailable || !isSubtitleFileName(path))
        return false;
    // Only the extension decided. A failed load reaches subtitleFailed() through the constructor's
    // connection.
    m_player.addSubtitleFile(path);
    return true;
}

void mirrorSubtitle(const IMediaPlayer& from, IMediaPlayer& to) {
    // An empty name means no media, and different names mean the tracks cannot correspond, so
    // nothing is touched.
    if (from.fileName().isEmpty() || from.fileName() != to.fileName())
        return;
    // Only the first selected subtitle track of `from` is mirrored. With none, the loop ends and
    // `to` selects 0, hiding its subtitle.
    for (const MediaTrack& track : from.tracks()) {
        if (track.kind != TrackKind::Subtitle || !track.selected)
            continue;
        if (!track.external) {
            // The file's own tracks are selected by the id that `from` gives them.
            to.selectSubtitleTrack(track.id);
            return;
        }
        // The back end may have loaded the file beside the media by itself.
        for (const MediaTrack& own : to.tracks()) {
            if (own.kind == TrackKind::Subtitle && own.external && own.file == track.file) {
                to.selectSubtitleTrack(own.id);
                return;
            }
        }
        // No external track of `to` holds this file, so it is loaded there.
        to.addSubtitleFile(track.file);
        return;
    }
    to.selectSubtitleTrack(0);
}

} // namespace velumo
