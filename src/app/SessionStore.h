#pragma once

#include "app/FileLocation.h"
#include "app/ListFile.h"
#include "app/Settings.h"
#include "platform/api/IDialogs.h"
#include "playback/Playlist.h"

#include <QLocale>
#include <QRect>
#include <QStringList>

namespace velumo {

// The features' values a session keeps besides the window's bounds and the
// list: the reduced snapshot size, the volume and the play step.
struct SessionValues {
    int snapWidth = kDefaultSnapWidth;
    int snapHeight = kDefaultSnapHeight;
    float volumeLevel = 0.5f;
    int stepSeconds = 0;
    bool resume = true;
};

// The settings file and the playlist file of one run: reads them at start
// and writes them back at the end, with the messages that name a file that
// cannot be read or written. The playlist file is written back in the
// encoding it was read in. GUI thread only (the messages go through
// IDialogs).
class SessionStore {
public:
    SessionStore(FileLocations files, const QLocale& locale, IDialogs& dialogs);

    const FileLocations& files() const { return m_files; }

    // Reads the settings file. One that exists but cannot be read is
    // reported ("… を読み込めません") and its values are the defaults, as
    // are those missing from it.
    StoredSettings loadSettings();
    // Hands the list items, the reduced snapshot size, the volume and the
    // play step of `stored` to the playlist and `values`.
    static void applySettings(const StoredSettings& stored, SessionValues& values,
                              Playlist& playlist);
    // Reads the playlist file into `playlist`; a missing file leaves it as
    // it is. False when the file exists but cannot be read (reported): the
    // start goes no further.
    bool loadPlaylist(Playlist& playlist);

    // Writes the settings file (the window's outer bounds and `values`) and
    // then the playlist file. A file that cannot be read is not
    // written over. Returns one text per file that could not be written
    // ("… に書き込めません"), each also logged; empty when both were.
    QStringList save(const QRect& outerBounds, const SessionValues& values,
                     const Playlist& playlist);

private:
    FileLocations m_files;
    QLocale m_locale;
    IDialogs& m_dialogs;
    ListEncoding m_listEncoding = ListEncoding::System;
};

} // namespace velumo
