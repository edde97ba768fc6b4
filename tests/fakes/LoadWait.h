#pragma once

#include "platform/api/IMediaPlayer.h"

#include <QSignalSpy>
#include <QString>
#include <QTest>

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

} // namespace velumo::test
