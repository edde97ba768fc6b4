#pragma once

#include <QString>

#include <functional>

namespace velumo {

struct FileLocations {
    QString iniPath;  // the settings file
    QString listPath; // the playlist file
};

// Whether the current user may create files in dir.
using DirWritableTest = std::function<bool(const QString& dir)>;

// The real test: write and search permission on dir for this process.
bool isDirWritable(const QString& dir);

// Where the settings and playlist files live. Normally beside the executable:
// exePath with its extension replaced by ".ini" (".ini" appended when the file
// name has none) and "listdata.txt" in the executable's folder. When that
// folder is not writable (dirWritable) and holds neither file, both live in
// configHome + "/velumo/" as "velumo.ini" and "listdata.txt"; that folder is
// created (mode 0700, parents as needed) when missing. A failure to create it
// is left to the first write of a file to report.
FileLocations chooseFileLocations(const QString& exePath, const QString& configHome,
                                  const DirWritableTest& dirWritable = isDirWritable);

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
QString defaultConfigHome();

} // namespace velumo
