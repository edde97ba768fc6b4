#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace velumo {

struct FileLocations {
    QString iniPath;  // the settings file
    QString listPath; // the playlist file
};

// Where files were left (ResumePositions): "resumedata.txt" in the settings
// file's folder, so by the same rules as the settings file (and seeded from
// beside the program by chooseFileLocations() in the same way).
QString resumePath(const FileLocations& files);

// Whether the current user may create files in dir.
using DirWritableTest = std::function<bool(const QString& dir)>;

// The real test: write and search permission on dir for this process.
bool isDirWritable(const QString& dir);

// Whether dir is a folder the system's package manager owns (/usr and
// everything below it, /bin, /sbin and below), after resolving links. The
// user's files never belong there, even when this process may write to it
// (as root). /opt and /snap are not among them: a copy there that the user
// may write (unpacked into a folder of their own) keeps its files beside
// it, and one installed read-only falls to the writability test.
bool isSystemProgramDir(const QString& dir);

// The default test for where the files may live: dir is writable and not a
// system program folder.
bool mayKeepFilesIn(const QString& dir);

// Where the settings and playlist files live. Normally beside the executable:
// exePath with its extension replaced by ".ini" (".ini" appended when the file
// name has none) and "listdata.txt" in the executable's folder. When the
// files there cannot or must not be replaced (dirWritable says no: the folder
// is not writable, or it is a system program folder),
// both live in configHome + "/velumo/" as "velumo.ini" and "listdata.txt";
// that folder is created (mode 0700, parents as needed) when missing. A file
// missing there but present beside the executable is copied there first, so
// the files beside the program are the starting point. A failure to create
// the folder is left to the first write of a file to report.
FileLocations chooseFileLocations(const QString& exePath, const QString& configHome,
                                  const DirWritableTest& dirWritable = mayKeepFilesIn);

// Removes temporary files that a save cut short has left beside the files of
// `files`: only files with a name that replaceFile() gives its temporary
// files (temporaryFileName()), that are regular files with a single link,
// owned by this user and last changed before startedAt (the start of this
// process), so never a file of the user's own nor one that a
// save of this run is writing. Call only while holding the instance lock, so
// that no other player of this user is saving. Returns how many were
// removed.
int removeStaleTemporaryFiles(const FileLocations& files, const QDateTime& startedAt);

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
QString defaultConfigHome();

} // namespace velumo
