#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/MediaTime.h"
#include "playback/TimeText.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace velumo {

// Where the view window's top-left corner goes for a pointer at `pointer`
// (screen pixels): each coordinate cut toward zero.
QPoint viewWindowPosition(QPointF pointer);

// The media time shown for a pointer at `x` over a seek bar `width` pixels
// wide whose full length stands for `barSeconds`: barSeconds * x / width
// seconds, rounded to the nearest unit (halves to even). 0 for a bar
// without width.
MediaTime seekPreviewTime(double barSeconds, double x, double width);

// The list-hover preview: while the pointer moves over the playlist, the
// entry under it plays muted, from its start, in the preview player.
// loadedFile() is the path it loads or loaded last. Moving to
// another entry reloads; staying on one keeps it playing (mute and play are
// issued again on every move). Loads are asynchronous, so a slow source
// never holds the window: the preview starts playing once its load has
// finished. A failed load plays nothing and is tried again at the next
// move; loadedFile() is then empty. GUI thread only.
class ListPreview : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IMediaPlayer& player; // the preview player
        TimeText& timeText;
        QTimer& timer; // shows the position while previewing; owned by the caller
    };

    explicit ListPreview(const Deps& deps, QObject* parent = nullptr);

    void enter();
    // `entry`: the text (a path) of the entry under the pointer; none when
    // the pointer is over no entry, which changes nothing.
    void moveOver(const std::optional<QString>& entry);
    void leave();

    const QString& loadedFile() const { return m_file; }

signals:
    // The previewed file's name without its folder (box text and hint).
    void nameShown(const QString& name);
    // The preview's position as hh:mm:ss, every timer tick.
    void timeShown(const QString& text);

private:
    void startPlaying();
    void loadFailed(const QString& path);
    void showTime();

    Deps m_d;
    QString m_file;
    // A load of m_file has been asked for and not answered yet.
    bool m_loading = false;
};

// The seek preview: while the view window is open, the pointer over the
// seek bar shows the selected playlist entry at the position under the
// pointer in the view window's player, muted and playing. While the window
// is hidden the bar's pointer events do nothing here. The file loads
// asynchronously; the position asked for while it loads is sought once it
// has loaded.
//
// While the pointer moves, each position is sought to a key frame near it,
// which shows at once even where key frames lie far apart. At most one seek
// is in flight: a position asked for meanwhile waits, and a newer one
// replaces it, so the preview never falls behind the pointer. Once the
// pointer has rested for restDelayMs(), the position under it is sought
// exactly; a move drops that exact seek for a key frame seek at once. GUI
// thread only.
class SeekPreview : public QObject {
    Q_OBJECT
public:
    struct Deps {
        IMediaPlayer& player; // the view window's player
        TimeText& timeText;
        QTimer& timer; // shows the position while previewing; owned by the caller
        std::function<bool()> windowVisible;
    };

    explicit SeekPreview(const Deps& deps, QObject* parent = nullptr);

    // `selectedEntry`: the selected playlist entry's text (a path); none
    // when nothing is selected, which changes nothing.
    void enter(const std::optional<QString>& selectedEntry);
    // Pointer at `x` over a bar `width` pixels wide standing for
    // `barSeconds` of the main player's file.
    void moveOver(double barSeconds, double x, double width);
    void leave();

    // How long the pointer rests before the exact seek.
    static constexpr int restDelayMs() { return 250; }

    // The serial of the player's seek for the latest position, once it has
    // been issued (0 while none has been, or while that position waits for
    // the seek in flight to finish).
    SeekSerial latestSeek() const { return m_queued ? 0 : m_issued; }

signals:
    void nameShown(const QString& name);
    void timeShown(const QString& text);
    // The view window's caption: the previewed file's full path.
    void captionShown(const QString& path);

private:
    struct Request {
        MediaTime time = 0;
        SeekPrecision precision = SeekPrecision::Keyframe;
    };

    void loaded();
    void ask(Request request);
    void issue(Request request);
    void seekFinished(SeekSerial serial);
    void rested();
    void reset();
    void showTime();

    Deps m_d;
    QTimer* m_rest;
    // The path asked for on entering; empty once the pointer has left.
    QString m_path;
    bool m_loading = false;
    // The last position asked for while the file was loading.
    std::optional<MediaTime> m_pendingSeek;
    // The seek in flight and the request it carries; serial 0 when none.
    SeekSerial m_inFlight = 0;
    Request m_inFlightRequest;
    // The serial of the last seek issued.
    SeekSerial m_issued = 0;
    // The request waiting for the seek in flight to finish.
    std::optional<Request> m_queued;
    // The position under the pointer.
    std::optional<MediaTime> m_pointerTime;
};

} // namespace velumo
