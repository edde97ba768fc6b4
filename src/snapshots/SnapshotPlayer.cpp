#include "snapshots/SnapshotPlayer.h"

#include "platform/MessageText.h"

namespace velumo {

bool loadSelectedEntry(const Playlist& playlist, IMediaPlayer& snapshotPlayer, IDialogs& dialogs) {
    const int selected = playlist.selectedIndex();
    if (selected < 0) {
        snapshotPlayer.clear();
        dialogs.message(MessageKind::Warning,
                        QStringLiteral("プレイリストの項目が選択されていないため、スナップショット"
                                       "を作成できません"),
                        {MessageButton::Ok}, MessageButton::Ok);
        return false;
    }
    const QString entry = playlist.at(selected);
    if (!snapshotPlayer.load(entry)) {
        dialogs.message(MessageKind::Warning,
                        QStringLiteral("選択された項目を読み込めないため、スナップショットを作成で"
                                       "きません\n") +
                            elideForMessage(entry),
                        {MessageButton::Ok}, MessageButton::Ok);
        return false;
    }
    snapshotPlayer.setVolume(0.0f);
    return true;
}

void unloadSnapshotPlayer(IMediaPlayer& snapshotPlayer) {
    snapshotPlayer.stop();
    snapshotPlayer.clear();
}

} // namespace velumo
