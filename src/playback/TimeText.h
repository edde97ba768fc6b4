#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"

#include <QDateTime>
#include <QString>

namespace velumo {

// h, m and s of `tim` as "%.2d<sep>%.2d<sep>%.2d": whole seconds cut toward
// zero, each part with its own sign, hours not wrapped.
QString formatHms(MediaTime tim, QChar separator);

// The name stem of a snapshot of `fileStem` at media time `tim`:
// `fileStem` + "_" + hh-mm-ss of `tim` (as formatHms).
QString snapshotStem(const QString& fileStem, MediaTime tim);

// The name stem of a chapter panel of `fileStem` saved at wall-clock time
// `clockTime`: `fileStem` + "_" + yyyyMMdd-HHmmss.
QString chapterStem(const QString& fileStem, const QDateTime& clockTime);

// Turns media times into the text of the time boxes.
class TimeText {
public:
    explicit TimeText(const IMediaPlayer& mainPlayer) : m_main(mainPlayer) {}

    // `tim` as hh:mm:ss.
    QString write(MediaTime tim) const;
    // "残り=hh:mm:ss": the time left after `tim` in the main player's file.
    QString remainingHint(MediaTime tim) const;

private:
    const IMediaPlayer& m_main;
};

} // namespace velumo
