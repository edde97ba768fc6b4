#pragma once

#include "platform/api/IClock.h"
#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"

#include <QImage>
#include <QLocale>
#include <QObject>
#include <QStringList>

#include <optional>

namespace velumo {

// A chapter picture's time as a line of the panel's time list: seconds in
// the locale's general number form with up to 15 significant digits.
QString chapterTimeLine(float seconds, const QLocale& locale);
// A line read back the same way; none when it is not a number.
std::optional<float> readChapterTimeLine(const QString& line, const QLocale& locale);

// What the chapter panel's thumbnails and its save button do. GUI thread.
class ChapterCommands : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlaybackContext context;
        // The file in the main player: where the panel's picture goes.
        const PlayingFile& playing;
        const IClock& clock;
        QLocale locale;
    };

    explicit ChapterCommands(const Deps& deps, QObject* parent = nullptr);

    // Thumbnail `viewNumber` (1..20) was clicked: seeks the main player to
    // the time in line viewNumber - 1 of `timeLines` and plays it. A missing
    // or unreadable line is reported and nothing is sought.
    void jumpTo(int viewNumber, const QStringList& timeLines);

    // Writes `grid` (the panel's thumbnails as shown) to "_CHAP", named by
    // the name stem of the main player's position and the wall clock, and
    // confirms it. A null grid (the panel shows no thumbnails) writes
    // nothing and says that there is nothing to save.
    void savePanel(const QImage& grid);

signals:
    // The current-time box is to show `text` with the hint `hint`.
    void currentTimeWritten(const QString& text, const QString& hint);

private:
    Deps m_d;
};

} // namespace velumo
