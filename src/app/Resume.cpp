/*
 * Tracks the file the main player holds, its length and its last noted position, and turns them
 * into entries of the ResumePositions store. onLoaded() first leaves any file still held, then
 * seeks to a stored position. onState() runs the note and save timers while playing, and notes and
 * commits on a stop or when the player becomes unavailable. note() records the player's time only
 * while it still holds the tracked file. commit() remembers or forgets by worthResuming(), and
 * saveSoon() hands the write to the store's worker. The two free functions read and write the
 * on/off setting in the IniFile.
 */
#include "app/Resume.h"

#include "playback/TimeText.h"

namespace velumo {

namespace {

// 10 minutes and 60 seconds, in MediaTime units (kUnitsPerSecond per second).
constexpr MediaTime kMinLength = MediaTime{10} * 60 * kUnitsPerSecond;
constexpr MediaTime kMinPlayed = MediaTime{60} * kUnitsPerSecond;

} // namespace

bool worthResuming(MediaTime position, MediaTime duration) {
    // A duration of 0 or less (unknown length) is always below kMinLength, so it returns false
    // here.
    if (duration < kMinLength || position < kMinPlayed)
        return false;
    // Before the last 5 %.
    return position * 20 < duration * 19;
}

bool readResumeEnabled(const IniFile& ini) {
    // A missing key reads as "1". Only a value that is exactly "0" after trimming turns resuming
    // off, so " 0 " turns it off and "no" leaves it on.
    return ini.readString(QString::fromLatin1(kResumeSection), QString::fromLatin1(kResumeKey),
                          QStringLiteral("1"))
               .trimmed() != QStringLiteral("0");
}

void writeResumeEnabled(IniFile& ini, bool enabled) {
    const QString section = QString::fromLatin1(kResumeSection);
    const QString key = QString::fromLatin1(kResumeKey);
    // With resuming on and no key present, nothing is written, so the default leaves the file
    // unchanged. A key that is already present is rewritten in place as "1".
    if (enabled && !ini.hasKey(section, key))
        return;
    ini.writeString(section, key, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

Resume::Resume(const PlaybackContext& context, ResumePositions& store, QObject* parent)
    : QObject(parent), m_player(context.mainPlayer), m_store(store) {
    m_noteTimer.setInterval(kNoteIntervalMs);
    m_saveTimer.setInterval(kSaveIntervalMs);
    connect(&m_noteTimer, &QTimer::timeout, this, &Resume::note);
    connect(&m_saveTimer, &QTimer::timeout, this, &Resume::onSaveTick);
    connect(&m_player, &IMediaPlayer::loaded, this, &Resume::onLoaded);
    connect(&m_player, &IMediaPlayer::stateChanged, this, &Resume::onState);
    // A seek or the end of the file updates the noted position at once, without waiting for the
    // next note tick.
    connect(&m_player, &IMediaPlayer::seekFinished, this, &Resume::note);
    connect(&m_player, &IMediaPlayer::endOfFile, this, &Resume::note);
}

void Resume::setIntervals(int noteMs, int saveMs) {
    m_noteTimer.setInterval(noteMs);
    m_saveTimer.setInterval(saveMs);
}

QString Resume::resumedText(MediaTime position) {
    return formatHms(position, QLatin1Char(':')) + QStringLiteral(" から再生");
}

void Resume::setEnabled(bool enabled) {
    m_enabled = enabled;
}

void Resume::onLoaded() {
    // A file dropped without a state change in between is left first.
    if (!m_file.isEmpty())
        commit();
    m_file = m_player.fileName();
    m_duration = m_player.duration();
    m_position = 0;
    // A file of unknown length stays tracked, and a later commit() forgets it, because
    // worthResuming() fails for it.
    if (!m_enabled || m_duration <= 0)
        return;
    const std::optional<MediaTime> at = m_store.position(m_file);
    if (!at)
        return;
    // Left where it no longer counts (the file changed since): from 0.
    if (!worthResuming(*at, m_duration)) {
        m_store.forget(m_file);
        m_store.saveSoon();
        return;
    }
    m_player.seek(*at);
    // Set before any note, so a commit before the first tick keeps the resumed position instead of
    // 0, which would forget it.
    m_position = *at;
    emit resumed(*at, resumedText(*at));
}

void Resume::onState(MediaState state) {
    switch (state) {
    case MediaState::Unavailable:
        m_noteTimer.stop();
        m_saveTimer.stop();
        if (!m_file.isEmpty()) {
            commit();
            m_store.saveSoon();
        }
        m_file.clear();
        m_duration = 0;
        m_position = 0;
        break;
    case MediaState::Playing:
        // The isActive() checks keep repeated Playing states from restarting the timers and
        // delaying their next tick.
        if (!m_noteTimer.isActive())
            m_noteTimer.start();
        if (!m_saveTimer.isActive())
            m_saveTimer.start();
        break;
    case MediaState::Stopped:
        m_noteTimer.stop();
        m_saveTimer.stop();
        // Noted before the commit, so the position at the moment of the stop is the one kept.
        note();
        // A pause is a moment the position may be wanted again.
        if (m_enabled && !m_file.isEmpty()) {
            commit();
            m_store.saveSoon();
        }
        break;
    }
}

void Resume::note() {
    // A player that already holds another file does not overwrite the tracked file's position.
    if (m_file.isEmpty() || m_player.fileName() != m_file)
        return;
    m_position = m_player.currentTime();
}

void Resume::commit() {
    if (!m_enabled || m_file.isEmpty())
        return;
    if (worthResuming(m_position, m_duration))
        m_store.remember(m_file, m_position);
    else
        m_store.forget(m_file);
}

// Runs every kSaveIntervalMs while playing. saveSoon() writes only when the commit changed the
// store.
void Resume::onSaveTick() {
    note();
    commit();
    m_store.saveSoon();
}

void Resume::leave() {
    note();
    commit();
    m_store.saveSoon();
}

void Resume::startOver() {
    if (m_file.isEmpty() || m_player.fileName() != m_file)
        return;
    m_player.seek(0);
    m_position = 0;
    // With resuming off, the player still goes back to 0, but the store is left untouched.
    if (m_enabled) {
        m_store.forget(m_file);
        m_store.saveSoon();
    }
}

} // namespace velumo
