/*
 * Runs the playlist's mouse and button commands and starts entries in the main player. filSetPlay
 * is where this code loads a file: it starts the player and the transport timer and refreshes
 * PlayerState's per-file fields and the view. lctStart, listSelectPlay, setFile, filekensak,
 * dropFiles and removeEntry choose an index, set state.playIndex to it and then reach filSetPlay.
 * The move buttons keep playIndex on the playing entry when rows swap. Warnings and confirmations
 * use modal dialogs during which the list can change.
 */
#include "PlayControl.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {

const QString kLineBreak = QStringLiteral("\n");

// Depth first; the canonical path is recorded before reading, so a folder reached again through a
// link, or a path with no canonical form (empty), is skipped.
void collectInto(const QString& folder, QSet<QString>& visited, QStringList& out) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    // Lists only this folder's own entries, hidden and system ones included; subfolders are
    // entered by the recursion where they appear.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            collectInto(info.filePath(), visited, out);
        else
            out.append(info.filePath());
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
    // No slash gives lastIndexOf -1, so left(0) returns ""; "a/b.mp4" gives "a/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString& path) {
    // With no slash, mid(0) keeps the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString stemPart(const QString& path) {
    const QString name = namePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "clip.tar.gz" gives "clip.tar"; ".cfg" has its dot at 0 and gives "".
    return dot < 0 ? name : name.left(dot);
}

bool isPresent(const QString& entry) {
    return !entry.isEmpty() && QFileInfo(entry).isFile();
}

PlayControl::PlayControl(const Deps& deps) : m_d(deps) {}

bool PlayControl::filSetPlay(const QString& path) {
    // Hidden before the load, so they stay hidden even when it fails.
    m_d.view.hideChapterImages();
    // On failure nothing below runs, so PlayerState keeps the previous file's values.
    if (!m_d.mainPlayer.load(path))
        return false;
    PlayerState& s = m_d.state;
    s.fileDir = folderPart(path);
    m_d.view.setFileLabel(namePart(path));
    s.fileStem = stemPart(path);
    m_d.mainPlayer.play();
    m_d.timMain.start();
    s.unitsPerSecond = static_cast<float>(kUnitsPerSecond);
    const MediaTime duration = m_d.mainPlayer.duration();
    // Player units are turned into seconds, the unit durationSec and the seek range use.
    s.durationSec = static_cast<float>(duration) / static_cast<float>(kUnitsPerSecond);
    s.infoFile = path;
    const QSizeF size = m_d.mainPlayer.videoSize();
    // Rounded to whole pixels for the info shown by the middle click on the stop/play button.
    s.videoWidth = static_cast<std::int32_t>(std::nearbyint(size.width()));
    s.videoHeight = static_cast<std::int32_t>(std::nearbyint(size.height()));
    m_d.view.resetSeekRange(s.durationSec);
    m_d.view.applyPlayStep();
    // The stored volume level goes to each new file, and the dial follows the player's reported
    // volume at 270 degrees for full: 0.5 gives 135.
    m_d.mainPlayer.setVolume(s.volumeLevel);
    m_d.view.setDialRotation(m_d.mainPlayer.volume() * 270.0f);
    m_d.timeWriter.timeKaku(m_d.view.totalTimeBox(), duration);
    return true;
}

void PlayControl::warnMissing(const QString& entry) {
    m_d.dialogs.message(MessageKind::Warning,
                        entry + kLineBreak + QStringLiteral("がみつかりません"),
                        {MessageButton::Ok}, MessageButton::Ok);
}

void PlayControl::lctStart(int ban) {
    Playlist& list = m_d.playlist;
    PlayerState& s = m_d.state;
    // playIndex, both timers and sliderGuard are reset even when the list turns out empty.
    s.playIndex = ban;
    m_d.timMain.stop();
    m_d.timSub.stop();
    s.sliderGuard = 0;
    if (list.isEmpty())
        return;
    list.select(s.playIndex);
    if (!isPresent(list.at(s.playIndex))) {
        warnMissing(list.at(s.playIndex));
        // Advances by one, wrapping after the last: with 3 entries, index 2 goes to 0.
        s.playIndex = s.playIndex + 1 > list.count() - 1 ? 0 : s.playIndex + 1;
        list.select(s.playIndex);
    }
    if (s.playIndex >= 0 && s.playIndex < list.count())
        filSetPlay(list.at(s.playIndex));
}

void PlayControl::listSelectPlay(int ban) {
    Playlist& list = m_d.playlist;
    const int previous = m_d.state.playIndex;
    const QString entry = list.at(ban);
    if (isPresent(entry)) {
        // playIndex comes from the list's selection, not from ban.
        m_d.state.playIndex = list.selectedIndex();
        filSetPlay(entry);
    } else {
        warnMissing(entry);
        // The selection goes back to the entry that was playing.
        list.select(previous);
    }
}

void PlayControl::setFile(const QString& path) {
    m_d.playlist.append({path});
    m_d.state.playIndex = m_d.playlist.count() - 1;
    m_d.view.scrollListHome();
    lctStart(m_d.state.playIndex);
}

void PlayControl::filekensak() {
    const QString folder = m_d.dialogs.selectFolder(QStringLiteral("フォルダ選択"));
    if (folder.isEmpty())
        return;
    m_d.playlist.append(collectFiles(folder));
    // max keeps the index at 0 when the folder held no files and the list is still empty.
    m_d.state.playIndex = std::max(m_d.playlist.count() - 1, 0);
    m_d.view.scrollListHome();
    if (!m_d.playlist.isEmpty())
        lctStart(m_d.state.playIndex);
}

void PlayControl::stopplay() {
    // Without media only the timer stops; playing stops player and timer; stopped resumes both.
    switch (m_d.mainPlayer.state()) {
    case MediaState::Unavailable:
        m_d.timMain.stop();
        break;
    case MediaState::Playing:
        m_d.mainPlayer.stop();
        m_d.timMain.stop();
        break;
    case MediaState::Stopped:
        m_d.mainPlayer.play();
        m_d.timMain.start();
        break;
    }
}

void PlayControl::dropFiles(const QStringList& paths) {
    Playlist& list = m_d.playlist;
    list.append(paths);
    // An empty drop onto an empty list only clears sliderGuard.
    m_d.state.sliderGuard = 0;
    if (list.isEmpty())
        return;
    list.select(list.count() - 1);
    m_d.state.playIndex = list.count() - 1;
    lctStart(m_d.state.playIndex);
}

void PlayControl::listMouseDown(Qt::MouseButton button, int item, bool shift) {
    Playlist& list = m_d.playlist;
    if (list.isEmpty())
        return;
    switch (button) {
    case Qt::LeftButton: {
        if (item < 0 || item >= list.count())
            return;
        // Read before listSelectPlay, so the shift message names the clicked file even if the
        // selection moves back.
        const QString entry = list.at(item);
        list.select(item);
        listSelectPlay(list.selectedIndex());
        if (shift) {
            m_d.dialogs.message(MessageKind::Information,
                                QStringLiteral("クリックしたファイル名は以下のとおりです") +
                                    kLineBreak + entry,
                                {MessageButton::Ok}, MessageButton::Ok);
        }
        break;
    }
    case Qt::MiddleButton:
        if (m_d.dialogs.message(MessageKind::Confirmation,
                                QStringLiteral("プレイリストをクリアしますか？？"),
                                {MessageButton::Yes, MessageButton::No},
                                MessageButton::Yes) == MessageButton::Yes) {
            // After a Yes, the timer stops before the list and player are emptied.
            m_d.timMain.stop();
            list.clear();
            m_d.mainPlayer.clear();
        }
        break;
    case Qt::RightButton:
        // A press on empty space (-1) removes nothing.
        if (item >= 0 && item < list.count())
            removeEntry(item);
        break;
    default:
        break;
    }
}

void PlayControl::removeEntry(int k) {
    Playlist& list = m_d.playlist;
    PlayerState& s = m_d.state;
    const int p = s.playIndex;
    const QString entry = list.at(k);
    list.select(k);
    const MessageButton answer = m_d.dialogs.message(
        MessageKind::Confirmation,
        entry + kLineBreak + QStringLiteral("をリストから外しますが、いいですか？"),
        {MessageButton::Yes, MessageButton::No}, MessageButton::Yes);
    // Cancelled, or k no longer holds the same text: the selection returns to the playing entry,
    // and playIndex keeps p if nothing could be selected.
    if (answer != MessageButton::Yes || k >= list.count() || list.at(k) != entry) {
        list.select(p);
        s.playIndex = list.selectedIndex() >= 0 ? list.selectedIndex() : p;
        return;
    }
    list.removeAt(k);
    int selection;
    // Removing the playing entry moves to the one before it (0 at the top); removing one above
    // shifts p down, e.g. p 3, k 1 gives 2; one below keeps p.
    if (k == p)
        selection = std::max(k - 1, 0);
    else if (k < p)
        selection = std::max(p - 1, 0);
    else
        selection = p;
    // With the list emptied, nothing is started.
    if (list.isEmpty()) {
        s.playIndex = selection;
        return;
    }
    selection = std::clamp(selection, 0, list.count() - 1);
    list.select(selection);
    s.playIndex = selection;
    // The chosen entry is loaded again even when it was playing, e.g. p 1, k 3 restarts entry 1.
    filSetPlay(list.at(selection));
}

void PlayControl::btnUpClick() {
    Playlist& list = m_d.playlist;
    PlayerState& s = m_d.state;
    const int sel = list.selectedIndex();
    const int p = s.playIndex;
    if (sel > 0 && sel < list.count()) {
        list.swap(sel, sel - 1);
        // playIndex follows the playing entry through the swap, and the selection then goes to it:
        // sel 2, p 1 gives playIndex 2, selected.
        if (sel - 1 == p)
            s.playIndex = std::min(p + 1, list.count() - 1);
        else if (sel == p)
            s.playIndex = std::max(p - 1, 0);
        list.select(s.playIndex);
    }
    m_d.view.scrollListHome();
}

void PlayControl::btnDownClick() {
    Playlist& list = m_d.playlist;
    PlayerState& s = m_d.state;
    const int sel = list.selectedIndex();
    const int p = s.playIndex;
    // The last row cannot move down; the index update mirrors btnUpClick.
    if (sel >= 0 && sel < list.count() - 1) {
        list.swap(sel, sel + 1);
        if (sel + 1 == p)
            s.playIndex = std::max(p - 1, 0);
        else if (sel == p)
            s.playIndex = std::min(p + 1, list.count() - 1);
        list.select(s.playIndex);
    }
    m_d.view.scrollListHome();
}

void PlayControl::btnNowiClick() {
    m_d.playlist.select(m_d.state.playIndex);
    m_d.view.scrollListHome();
}

void PlayControl::btnFileOpenMouseDown(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: {
        // A cancelled dialog gives an empty path and adds nothing.
        const QString path = m_d.dialogs.openFile(m_openFilter);
        if (!path.isEmpty())
            setFile(path);
        break;
    }
    case Qt::RightButton:
        filekensak();
        break;
    case Qt::MiddleButton:
        m_d.view.showAbout();
        break;
    default:
        break;
    }
}

void PlayControl::btnStopPlayMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        stopplay();
    } else if (button == Qt::MiddleButton) {
        const PlayerState& s = m_d.state;
        // The file path, its rounded width x height and the total time box text.
        const QString text = s.infoFile + kLineBreak + QString::number(s.videoWidth) +
                             QLatin1Char('x') + QString::number(s.videoHeight) +
                             QLatin1String("  ") + m_d.view.totalTimeBox().text();
        m_d.dialogs.message(MessageKind::Information, text, {MessageButton::No, MessageButton::Ok},
                            MessageButton::Ok);
    }
}

} // namespace velumo
