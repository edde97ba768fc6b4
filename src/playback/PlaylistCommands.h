#pragma once

#include "playback/PlaybackContext.h"
#include "playback/VolumeControl.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>

class QTimer;

namespace velumo {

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
// A network address: a scheme the engine plays (http, https and the stream
// schemes) followed by "://". Such an entry is never looked for on disk.
bool isNetworkAddress(const QString& entry);
// Where pictures of `path` go (ending with "/") and the name they start
// with: a file's folder and stem; for a network address, the user's
// pictures folder (the home folder when there is none) and the stem of the
// address's last path part, or its host when that has none.
QString pictureFolderOf(const QString& path);
QString pictureStemOf(const QString& path);
// An entry is present when it is a network address (it may play; only its
// load can tell) or names an existing regular file (not a folder, a FIFO or
// a device).
bool isPresent(const QString& entry);

// What a successful start of a file tells the windows.
struct StartedFile {
    QString name;         // file name without its folder
    double durationSec;   // length in seconds (the seek range)
    QString durationText; // length as hh:mm:ss
    float volume;         // volume the player accepted, 0..1
};

// The file in the main player, as its start found it.
struct PlayingFile {
    QString path;   // path of the playing file
    QString folder; // where its pictures go, ending with "/" (pictureFolderOf)
    QString stem;   // the name its pictures start with (pictureStemOf)
    float durationSec = 0.0f;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    float unitsPerSecond = 0.0f; // 10,000,000 once a file has loaded
};

// The playlist's commands and the start of one entry in the main player.
// Everything runs on the GUI thread; message dialogs are modal and keep the
// event loop (and so the timers) running. Which mouse button or key asks
// for which command is the windows' business.
class PlaylistCommands : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlaybackContext context;
        // Gives its volume to every file started.
        const VolumeControl& volume;
        QTimer& transportTimer;
        QTimer& seekPreviewTimer;
    };

    explicit PlaylistCommands(const Deps& deps, QObject* parent = nullptr);

    // Starts loading `path` into the main player and returns at once. Once
    // it has loaded, starts it, sets playing() and emits
    // fileStarted(); when it fails, the player is empty and loadFailed() is
    // emitted. `done`, if given, is then called with the outcome. A later
    // loadAndPlay() or clearList() supersedes a pending load: its outcome is
    // never reported and its `done` never called.
    void loadAndPlay(const QString& path, std::function<void(bool loaded)> done = {});
    // A loadAndPlay() has neither finished nor been superseded.
    bool loadPending() const { return m_loadPending; }
    // The file started last; empty before the first start.
    const PlayingFile& playing() const { return m_playing; }
    // Starts entry `index`; a missing entry is reported and the next one
    // (the first after the last) is started unchecked.
    void startEntry(int index);
    // Starts the entry `index` the user has just selected.
    void playSelected(int index);
    // Appends `path` and starts it.
    void addAndPlay(const QString& path);
    // Asks for a folder and appends every file below it; starts the last.
    void addFolder();
    // Asks for a media file, appends and starts it.
    void openFile();
    // Play/stop toggle. While a load is pending it asks for (or takes back)
    // a stop that holds after the load: the file then loads paused.
    void togglePlay();
    // Stop (pause) as the desktop's controls ask for it: the playing file
    // pauses; a file still loading loads paused; without media the transport
    // timer goes off; a paused file stays as it is.
    void stop();
    // Play as the desktop's controls ask for it: a paused file plays, and a
    // file still loading plays once loaded.
    void play();
    // Dropped local paths and network addresses, in drop order.
    void dropFiles(const QStringList& paths);
    // Pasted text: a network address or a file URL on its first line is
    // added and started as openFile() adds a file; other text is ignored.
    void addPasted(const QString& text);

    // Selects and plays entry `row` (-1: none under the pointer); with
    // `showName` the entry's whole text is shown afterwards (not cut as in
    // other messages, unless it is longer than any path).
    void playEntry(int row, bool showName);
    // Asks, then removes entry `row` and starts the entry selected after.
    void removeEntry(int row);
    // Asks, then empties the list and the main player.
    void clearList();
    // Move the selected entry one place up or down; the playing index
    // follows its entry.
    void moveUp();
    void moveDown();
    // Selects the playing entry.
    void selectPlaying();
    // Shows path, picture size and length of the playing file.
    void showFileInfo();

    void setOpenFilter(const QString& filter) { m_openFilter = filter; }

signals:
    // A file is about to be loaded into the main player.
    void loading();
    // The load of `path` failed (it could not be opened, or gave no answer
    // within the player's time limit); the main player is empty.
    void loadFailed(const QString& path, velumo::LoadError error);
    // A file loaded and started; playing() describes it.
    void fileStarted(const velumo::StartedFile& file);
    // The list view should scroll back to its left edge.
    void scrollHomeRequested();
    // A pending load was given up (the list was cleared): it reports no
    // outcome, and nothing loads.
    void loadDropped();

private:
    // Warns that `entry` was not found, or, when it names something that is
    // neither a file nor a folder, that it cannot be played.
    void warnMissing(const QString& entry);
    void onLoaded(velumo::LoadSerial serial);
    void onLoadFailed(const QString& path, velumo::LoadError error, velumo::LoadSerial serial);

    Deps m_d;
    PlaybackContext& m_c = m_d.context;
    PlayingFile m_playing;
    QString m_openFilter;
    // The playing file's length as shown in the duration box.
    QString m_durationText;
    bool m_loadPending = false;
    // A stop was asked for while the pending load runs: it loads paused.
    bool m_holdStopped = false;
    QString m_loadingPath;
    // The main player's serial of the pending load.
    LoadSerial m_loadSerial = 0;
    std::function<void(bool)> m_loadDone;
};

} // namespace velumo
