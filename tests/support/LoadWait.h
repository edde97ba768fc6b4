#pragma once

#include "platform/api/IMediaPlayer.h"

#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cstdint>

namespace velumo::test {

// Starts `player` loading `path` and waits, at most `msec`, for the load's
// outcome while the event loop runs. True when it loaded; false when it
// failed or gave no answer in time.
inline bool loadAndWait(IMediaPlayer& player, const QString& path, int msec = 20000) {
    QSignalSpy loaded(&player, &IMediaPlayer::loaded);
    QSignalSpy failed(&player, &IMediaPlayer::loadFailed);
    player.loadAsync(path);
    return QTest::qWaitFor([&] { return loaded.count() + failed.count() > 0; }, msec) &&
           loaded.count() > 0;
}

// Waits, at most `msec`, until every event the player raised so far has
// been handled, so that stale ones get their chance to act. Fails the test
// when the player does not answer in time.
inline void settle(IMediaPlayer& player, int msec = 10000) {
    QSignalSpy synced(&player, &IMediaPlayer::synced);
    const std::uint64_t serial = player.requestSync();
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(synced.cbegin(), synced.cend(),
                                         [serial](const QList<QVariant>& args) {
                                             return args.at(0).value<std::uint64_t>() == serial;
                                         }),
                             msec);
}

} // namespace velumo::test
