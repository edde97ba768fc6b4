#include "snapshots/SnapshotPlayer.h"

#include "platform/api/MessageText.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace velumo {

void loadSelectedEntry(const Playlist& playlist, IMediaPlayer& snapshotPlayer, IDialogs& dialogs,
                       QObject* context, std::function<void(bool)> done) {
    const int selected = playlist.selectedIndex();
    if (selected < 0) {
        snapshotPlayer.clear();
        dialogs.message(MessageKind::Warning,
                        QStringLiteral("プレイリストの項目が選択されていないため、スナップショット"
                                       "を作成できません"),
                        {MessageButton::Ok}, MessageButton::Ok);
        done(false);
        return;
    }
    const QString entry = playlist.at(selected);
    struct Wait {
        QMetaObject::Connection loaded;
        QMetaObject::Connection failed;
        std::uint64_t load = 0;
    };
    // Each load of the snapshot player made here is told apart by its
    // serial: a superseded one ends as a failure, without a warning, at the
    // first answer of the player after it.
    static std::uint64_t loads = 0;
    auto wait = std::make_shared<Wait>();
    wait->load = ++loads;
    const auto finish = [wait, &snapshotPlayer, &dialogs, entry,
                         done = std::move(done)](bool loaded) {
        QObject::disconnect(wait->loaded);
        QObject::disconnect(wait->failed);
        if (wait->load != loads) {
            done(false);
            return;
        }
        if (loaded) {
            snapshotPlayer.setVolume(0.0f);
        } else {
            dialogs.message(MessageKind::Warning,
                            QStringLiteral("選択された項目を読み込めないため、スナップショットを作"
                                           "成できません\n") +
                                elideForMessage(entry),
                            {MessageButton::Ok}, MessageButton::Ok);
        }
        done(loaded);
    };
    // Copied before the call: finishing disconnects the slot that runs it.
    wait->loaded = QObject::connect(&snapshotPlayer, &IMediaPlayer::loaded, context, [finish] {
        const auto run = finish; // NOLINT(performance-unnecessary-copy-initialization)
        run(true);
    });
    wait->failed = QObject::connect(&snapshotPlayer, &IMediaPlayer::loadFailed, context, [finish] {
        const auto run = finish; // NOLINT(performance-unnecessary-copy-initialization)
        run(false);
    });
    snapshotPlayer.loadAsync(entry);
}

void unloadSnapshotPlayer(IMediaPlayer& snapshotPlayer) {
    snapshotPlayer.stop();
    snapshotPlayer.clear();
}

} // namespace velumo
