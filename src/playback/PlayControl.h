#pragma once

#include "IDialogs.h"
#include "IMediaPlayer.h"
#include "PlayerState.h"
#include "Playlist.h"
#include "TimeText.h"

#include <QStringList>
#include <functional>

class QLineEdit;
class QTimer;

namespace velumo {

// What play control asks of the main window's other controls.
class IPlayControlView {
public:
    virtual ~IPlayControlView() = default;
    virtual void hideChapterImages() = 0;               // the chapter panel's image area
    virtual void setFileLabel(const QString& name) = 0; // label over the seek bar
    virtual void resetSeekRange(double maxSeconds) = 0; // slider and bar: 0..max, value 0
    virtual void applyPlayStep() = 0;                   // re-applies the play-step setting
    virtual void setDialRotation(float degrees) = 0;    // the volume dial
    virtual QLineEdit& totalTimeBox() = 0;              // "edNagasa"
    virtual void scrollListHome() = 0;                  // list view back to its left edge
    virtual void showAbout() = 0;
};

// Lists the files below a folder, depth first: each folder's entries in the
// order the file system gives them, a subfolder's files at the place where
// the subfolder is listed. Folders themselves are not listed; hidden files
// are. A folder reached twice (through links) is read once.
QStringList collectFiles(const QString& folder);

// Folder part of `path` up to and including its last "/".
QString folderPart(const QString& path);
// Name after the last "/".
QString namePart(const QString& path);
// Name without its extension: cut before the last dot; no dot keeps the name
// whole; a name whose only dot is its first character gives "".
QString stemPart(const QString& path);
// An entry is present when it names an existing file (not a folder).
bool isPresent(const QString& entry);

// The playlist's commands and the start of one entry in the main player.
// Everything runs on the GUI thread; message dialogs are modal and keep the
// event loop (and so the timers) running.
class PlayControl {
public:
    struct Deps {
        Playlist& playlist;
        PlayerState& state;
        IMediaPlayer& mainPlayer;
        IDialogs& dialogs;
        TimeWriter& timeWriter;
        QTimer& timMain; // transport timer
        QTimer& timSub;  // seek-preview timer
        IPlayControlView& view;
    };

    explicit PlayControl(const Deps& deps);

    // Loads and starts `path` in the main player and sets the per-file state.
    // False when the load failed; the player is then empty.
    bool filSetPlay(const QString& path);
    // Starts entry `ban`; a missing entry is reported and the next one (the
    // first after the last) is started unchecked.
    void lctStart(int ban);
    // Starts the entry `ban` the user has just selected.
    void listSelectPlay(int ban);
    // Appends `path` and starts it.
    void setFile(const QString& path);
    // Asks for a folder and appends every file below it; starts the last.
    void filekensak();
    // Play/stop toggle.
    void stopplay();
    // Dropped local paths, in drop order.
    void dropFiles(const QStringList& paths);

    // A press on the list; `item` is the entry under the pointer or -1.
    void listMouseDown(Qt::MouseButton button, int item, bool shift);
    void btnUpClick();
    void btnDownClick();
    void btnNowiClick();
    void btnFileOpenMouseDown(Qt::MouseButton button);
    void btnStopPlayMouseDown(Qt::MouseButton button);

    void setOpenFilter(const QString& filter) { m_openFilter = filter; }

private:
    void warnMissing(const QString& entry);
    void removeEntry(int k);

    Deps m_d;
    QString m_openFilter;
};

} // namespace velumo
