/*
 * Turns the playlist commands into asynchronous loads of the main player and tracks one pending
 * load at a time. loadAndPlay() records the path, the callback and the serial the player returns.
 * onLoaded() and onLoadFailed() act only on the answer that carries that serial, then fill the
 * playing-file record and either start the file or hold it stopped. m_holdStopped carries a stop
 * asked for through togglePlay(), stop() or play() during a load into that load's outcome. Free
 * helpers split paths, recognise network addresses and walk folders for the list commands.
 */
#include "playback/PlaylistCommands.h"

#include "platform/api/MessageText.h"
#include "platform/files/PathBytes.h"

#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velumo {

namespace {

// Joins an entry's text to the sentence that follows it in the message dialogs.
const QString kLineBreak = QStringLiteral("\n");

// The schemes of the network addresses the engine plays.
const QStringList kNetworkSchemes = {
    QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
    QStringLiteral("ftps"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
    QStringLiteral("rtmp"), QStringLiteral("rtmps"), QStringLiteral("rtp"),
    QStringLiteral("mms"),  QStringLiteral("mmsh"),  QStringLiteral("mmst"),
    QStringLiteral("udp"),  QStringLiteral("srt"),
};

// Names are read as bytes (directoryEntries), so that every path found names
// its file.
void collectInto(const QString& folder, QSet<QString>& visited, QStringList& out) {
    // Visits are keyed by the canonical path, so a folder reached twice through links is read only
    // once; an empty canonical path ends that branch.
    const QString canonical = canonicalPath(folder);
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    // A subfolder is walked at its place in the listing, so its files land in out where the folder
    // appears; anything that is not a directory is appended.
    for (const QString& path : directoryEntries(folder)) {
        if (fileKind(path) == FileKind::Directory)
            collectInto(path, visited, out);
        else
            out.append(path);
    }
}

} // namespace

QStringList collectFiles(const QString& folder) {
    QSet<QString> visited;
    QStringList out;
    collectInto(folder, visited, out);
    return out;
}

QString folderPart(const QString& path) {
    // With no "/", lastIndexOf gives -1 and left(0) gives ""; e.g. "a/b.mp4" gives "a/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString& path) {
    // With no "/", mid(0) keeps the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString stemPart(const QString& path) {
    const QString name = namePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // e.g. "clip.tar.gz" gives "clip.tar", and ".hidden" gives "" because its dot is at 0.
    return dot < 0 ? name : name.left(dot);
}

bool isNetworkAddress(const QString& entry) {
    const qsizetype end = entry.indexOf(QLatin1String("://"));
    return end > 0 && kNetworkSchemes.contains(entry.left(end), Qt::CaseInsensitive);
}

QString pictureFolderOf(const QString& path) {
    if (!isNetworkAddress(path))
        return folderPart(path);
    // A network address has no local folder, so its pictures go to the user's pictures location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // The trailing "/" lets callers append the stem directly.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString pictureStemOf(const QString& path) {
    if (!isNetworkAddress(path))
        return stemPart(path);
    const QUrl url(path);
    QString stem = stemPart(url.fileName());
    if (stem.isEmpty() || stem == QLatin1String("."))
        stem = url.host();
    return stem;
}

bool isPresent(const QString& entry) {
    // A network address is accepted without touching the disk; only its load can tell whether it
    // plays.
    return isNetworkAddress(entry) || fileKind(entry) == FileKind::RegularFile;
}

PlaylistCommands::PlaylistCommands(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    // Both outcomes are connected once; each handler filters by the serial of the pending load.
    connect(&m_c.mainPlayer, &IMediaPlayer::loaded, this, &PlaylistCommands::onLoaded);
    connect(&m_c.mainPlayer, &IMediaPlayer::loadFailed, this, &PlaylistCommands::onLoadFailed);
}

void PlaylistCommands::loadAndPlay(const QString& path, std::function<void(bool)> done) {
    // The state is set before loadAsync(). Clearing m_holdStopped keeps a stop asked for during an
    // earlier load from carrying over to this one.
    m_loadPending = true;
    m_holdStopped = false;
    m_loadingPath = path;
    m_loadDone = std::move(done);
    emit loading();
    // Answered from the event loop only, so the serial is known by then.
    m_loadSerial = m_c.mainPlayer.loadAsync(path);
}

// Only the answer to the pending load counts; any other is stale.
void PlaylistCommands::onLoadFailed(const QString& path, LoadError error, LoadSerial serial) {
    // When this does not return, the answer is for the current load. An answer arriving after
    // clearList() or after a newer loadAndPlay() is dropped here.
    if (!m_loadPending || serial != m_loadSerial)
        return;
    m_loadPending = false;
    const bool hold = std::exchange(m_holdStopped, false);
    // The callback is taken out before it runs, so a loadAndPlay() made from inside done installs
    // its own callback and this one cannot be called twice.
    const std::function<void(bool)> done = std::exchange(m_loadDone, {});
    emit loadFailed(path, error);
    if (done)
        done(false);
    // A stop asked for during a step holds for the entry the step tries next.
    if (m_loadPending)
        m_holdStopped = hold;
}

void PlaylistCommands::onLoaded(LoadSerial serial) {
    if (!m_loadPending || serial != m_loadSerial)
        return;
    // Clearing the flag first makes any repeated answer with the same serial return early.
    m_loadPending = false;
    const bool hold = std::exchange(m_holdStopped, false);
    const QString path = m_loadingPath;
    const std::function<void(bool)> done = std::exchange(m_loadDone, {});
    PlayingFile& s = m_playing;
    s.folder = pictureFolderOf(path);
    s.stem = pictureStemOf(path);
    // A stop asked for during the load leaves the file paused at its start
    // (said again: the entry of a list may have started on its own).
    if (hold) {
        // When held, the player is stopped and the transport timer is left off; togglePlay() or
        // stop() already stopped it.
        m_c.mainPlayer.stop();
    } else {
        m_c.mainPlayer.play();
        m_d.transportTimer.start();
    }
    s.unitsPerSecond = static_cast<float>(kUnitsPerSecond);
    // The duration is in player units; e.g. 90,000,000 units divided by 10,000,000 gives 9.0
    // seconds.
    const MediaTime duration = m_c.mainPlayer.duration();
    // Divided in double and rounded to float once.
    s.durationSec =
        static_cast<float>(static_cast<double>(duration) / static_cast<double>(kUnitsPerSecond));
    s.path = path;
    const QSizeF size = m_c.mainPlayer.videoSize();
    // The size is rounded to the nearest pixel, e.g. 719.6 gives 720.
    s.videoWidth = static_cast<std::int32_t>(std::nearbyint(size.width()));
    s.videoHeight = static_cast<std::int32_t>(std::nearbyint(size.height()));
    // The volume is set after the start. StartedFile reports the volume read back from the player,
    // which is the value it accepted.
    m_c.mainPlayer.setVolume(m_d.volume.level());
    // The text is kept for showFileInfo() and sent with fileStarted().
    m_durationText = m_c.timeText.write(duration);
    emit fileStarted(
        StartedFile{namePart(path), s.durationSec, m_durationText, m_c.mainPlayer.volume()});
    if (done)
        done(true);
}

void PlaylistCommands::warnMissing(const QString& entry) {
    // A name that is there but no file nor folder (a FIFO, a device).
    const QString why = fileKind(entry) == FileKind::Other ? QStringLiteral("は再生できません")
                                                           : QStringLiteral("がみつかりません");
    // The entry is elided to fit the dialog, and the reason is put on the next line.
    m_c.dialogs.message(MessageKind::Warning, elideForMessage(entry) + kLineBreak + why,
                        {MessageButton::Ok}, MessageButton::Ok);
}

void PlaylistCommands::startEntry(int index) {
    Playlist& list = m_c.playlist;
    // The play index is set even for an empty list. The timers stop before anything loads, so
    // neither acts on the old file.
    list.setPlayIndex(index);
    m_d.transportTimer.stop();
    m_d.seekPreviewTimer.stop();
    if (list.isEmpty())
        return;
    // The entry is selected before its presence is checked, so a warning shows with the entry
    // highlighted.
    list.select(list.playIndex());
    if (!isPresent(list.at(list.playIndex()))) {
        warnMissing(list.at(list.playIndex()));
        // Moves on by one and wraps, e.g. index 4 of 5 entries goes to 0. The next entry is not
        // checked again.
        list.setPlayIndex(list.playIndex() + 1 > list.count() - 1 ? 0 : list.playIndex() + 1);
        list.select(list.playIndex());
    }
    // A stale index can stay outside the list after the single step, e.g. -3 becomes -2, so
    // nothing loads then.
    if (list.playIndex() >= 0 && list.playIndex() < list.count())
        loadAndPlay(list.at(list.playIndex()));
}

void PlaylistCommands::playSelected(int index) {
    Playlist& list = m_c.playlist;
    // The previous play index is kept so that the selection can go back to it when the entry is
    // missing.
    const int previous = m_c.playlist.playIndex();
    const QString entry = list.at(index);
    if (isPresent(entry)) {
        // The play index is taken from the current selection; playEntry() selects the row before
        // it calls this.
        m_c.playlist.setPlayIndex(list.selectedIndex());
        loadAndPlay(entry);
    } else {
        warnMissing(entry);
        list.select(previous);
    }
}

void PlaylistCommands::addAndPlay(const QString& path) {
    m_c.playlist.append({path});
    m_c.playlist.setPlayIndex(m_c.playlist.count() - 1);
    emit scrollHomeRequested();
    startEntry(m_c.playlist.playIndex());
}

void PlaylistCommands::addFolder() {
    const QString folder = m_c.dialogs.selectFolder(QStringLiteral("フォルダ選択"));
    if (folder.isEmpty())
        return;
    m_c.playlist.append(collectFiles(folder));
    // std::max keeps the play index at 0 when the folder added nothing to an empty list.
    m_c.playlist.setPlayIndex(std::max(m_c.playlist.count() - 1, 0));
    emit scrollHomeRequested();
    if (!m_c.playlist.isEmpty())
        startEntry(m_c.playlist.playIndex());
}

void PlaylistCommands::togglePlay() {
    // While a load is pending, each press flips the hold, so a second press takes the stop back.
    if (m_loadPending) {
        m_holdStopped = !m_holdStopped;
        m_d.transportTimer.stop();
        return;
    }
    // Unavailable means there is no media in the player, so only the timer is stopped.
    switch (m_c.mainPlayer.state()) {
    case MediaState::Unavailable:
        m_d.transportTimer.stop();
        break;
    case MediaState::Playing:
        m_c.mainPlayer.stop();
        m_d.transportTimer.stop();
        break;
    case MediaState::Stopped:
        m_c.mainPlayer.play();
        m_d.transportTimer.start();
        break;
    }
}

void PlaylistCommands::stop() {
    // A paused file returns early and leaves the timer as it is; a pending load is held, and any
    // other state falls through to stop the timer.
    if (m_loadPending)
        m_holdStopped = true;
    else if (m_c.mainPlayer.state() == MediaState::Stopped)
        return;
    else if (m_c.mainPlayer.state() == MediaState::Playing)
        m_c.mainPlayer.stop();
    m_d.transportTimer.stop();
}

void PlaylistCommands::play() {
    if (m_loadPending) {
        // A pending load is released from a hold, so it starts playing once loaded.
        m_holdStopped = false;
    } else if (m_c.mainPlayer.state() == MediaState::Stopped) {
        m_c.mainPlayer.play();
        m_d.transportTimer.start();
    }
}

void PlaylistCommands::addPasted(const QString& text) {
    // Only the first non-empty line counts, trimmed of surrounding spaces.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString line = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (isNetworkAddress(line)) {
        addAndPlay(line);
        return;
    }
    const QUrl url(line);
    // Only a file URL gives a path; text with any other scheme, or no scheme, gives an empty path
    // and is ignored.
    const QString path = url.isLocalFile() ? localPathFromUrl(url) : QString();
    if (!path.isEmpty())
        addAndPlay(path);
}

void PlaylistCommands::dropFiles(const QStringList& paths) {
    Playlist& list = m_c.playlist;
    // Dropped paths are appended unchecked; startEntry() checks the last of them.
    list.append(paths);
    if (list.isEmpty())
        return;
    list.select(list.count() - 1);
    m_c.playlist.setPlayIndex(list.count() - 1);
    startEntry(m_c.playlist.playIndex());
}

void PlaylistCommands::playEntry(int row, bool showName) {
    Playlist& list = m_c.playlist;
    if (row < 0 || row >= list.count())
        return;
    const QString entry = list.at(row);
    list.select(row);
    // The row is selected first, so the index passed equals row.
    playSelected(list.selectedIndex());
    if (showName) {
        // This message is there to show the name: it comes whole (the
        // dialog wraps it), unless it is longer than any path.
        m_c.dialogs.message(MessageKind::Information,
                            QStringLiteral("クリックしたファイル名は以下のとおりです") +
                                kLineBreak + wholeNameForMessage(entry),
                            {MessageButton::Ok}, MessageButton::Ok);
    }
}

void PlaylistCommands::clearList() {
    if (m_c.playlist.isEmpty())
        return;
    // The modal dialog keeps the event loop running, so a load may finish while it waits.
    if (m_c.dialogs.message(
            MessageKind::Confirmation, QStringLiteral("プレイリストをクリアしますか？？"),
            {MessageButton::Yes, MessageButton::No}, MessageButton::Yes) != MessageButton::Yes)
        return;
    m_d.transportTimer.stop();
    m_c.playlist.clear();
    // With m_loadPending false, the answer of the superseded load is dropped by onLoaded() and
    // onLoadFailed().
    const bool wasLoading = std::exchange(m_loadPending, false);
    m_holdStopped = false;
    m_loadDone = {};
    m_c.mainPlayer.clear();
    if (wasLoading)
        emit loadDropped();
}

void PlaylistCommands::removeEntry(int k) {
    Playlist& list = m_c.playlist;
    if (k < 0 || k >= list.count())
        return;
    // p and the entry's text are saved, because the modal dialog lets the list change while it
    // waits.
    const int p = list.playIndex();
    const QString entry = list.at(k);
    list.select(k);
    const MessageButton answer =
        m_c.dialogs.message(MessageKind::Confirmation,
                            elideForMessage(entry) + kLineBreak +
                                QStringLiteral("をリストから外しますが、いいですか？"),
                            {MessageButton::Yes, MessageButton::No}, MessageButton::Yes);
    // The entry is checked again after the dialog; on No, or when row k now holds other text, the
    // selection goes back to p. When p is outside the list the selection is cleared and p is kept.
    if (answer != MessageButton::Yes || k >= list.count() || list.at(k) != entry) {
        list.select(p);
        list.setPlayIndex(list.selectedIndex() >= 0 ? list.selectedIndex() : p);
        return;
    }
    list.removeAt(k);
    int selection;
    // e.g. with p = 3, removing 3 selects 2, removing 1 selects 2 (the same entry, shifted up),
    // and removing 5 keeps 3.
    if (k == p)
        selection = std::max(k - 1, 0);
    else if (k < p)
        selection = std::max(p - 1, 0);
    else
        selection = p;
    if (list.isEmpty()) {
        list.setPlayIndex(selection);
        return;
    }
    // Clamped because p may be stale; e.g. a selection of 5 with 3 entries left becomes 2.
    selection = std::clamp(selection, 0, list.count() - 1);
    list.select(selection);
    list.setPlayIndex(selection);
    // loadAndPlay() is called directly, so the entry is not checked for presence.
    loadAndPlay(list.at(selection));
}

void PlaylistCommands::moveUp() {
    Playlist& list = m_c.playlist;
    const int sel = list.selectedIndex();
    const int p = list.playIndex();
    if (sel > 0 && sel < list.count()) {
        list.swap(sel, sel - 1);
        // When the entry above was the playing one, it moved down and the play index follows it;
        // when the selected entry was playing, it moved up.
        if (sel - 1 == p)
            list.setPlayIndex(std::min(p + 1, list.count() - 1));
        else if (sel == p)
            list.setPlayIndex(std::max(p - 1, 0));
        // The selection then goes to the play index.
        list.select(list.playIndex());
    }
    emit scrollHomeRequested();
}

void PlaylistCommands::moveDown() {
    Playlist& list = m_c.playlist;
    const int sel = list.selectedIndex();
    const int p = list.playIndex();
    if (sel >= 0 && sel < list.count() - 1) {
        list.swap(sel, sel + 1);
        // The mirror of moveUp(): the entry below moved up, or the playing entry itself moved
        // down.
        if (sel + 1 == p)
            list.setPlayIndex(std::max(p - 1, 0));
        else if (sel == p)
            list.setPlayIndex(std::min(p + 1, list.count() - 1));
        list.select(list.playIndex());
    }
    emit scrollHomeRequested();
}

void PlaylistCommands::selectPlaying() {
    m_c.playlist.select(m_c.playlist.playIndex());
    emit scrollHomeRequested();
}

void PlaylistCommands::openFile() {
    const QString path = m_c.dialogs.openFile(m_openFilter);
    if (!path.isEmpty())
        addAndPlay(path);
}

void PlaylistCommands::showFileInfo() {
    const PlayingFile& s = m_playing;
    // Path, picture size such as "1920x1080", and the length text saved at the last start.
    const QString text = elideForMessage(s.path) + kLineBreak + QString::number(s.videoWidth) +
                         QLatin1Char('x') + QString::number(s.videoHeight) + QLatin1String("  ") +
                         m_durationText;
    m_c.dialogs.message(MessageKind::Information, text, {MessageButton::No, MessageButton::Ok},
                        MessageButton::Ok);
}

} // namespace velumo
