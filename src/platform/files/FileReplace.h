#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace velumo {

// Writes up to size bytes of data to the open file fd: the count written, or
// -1 with errno set, as ::write() does.
using WriteCall = std::function<ssize_t(int fd, const char* data, size_t size)>;

// Replaces the file at path (a symbolic link: the file it points to) with
// bytes, so that the file is at every moment either whole old or whole new.
// The bytes go to a new file in the same folder named by
// temporaryFileName(), every write's count and error checked, then to the
// disk (fsync); only then is it renamed over path. Any failure removes the
// temporary file, leaves path as it was and returns false with *error (when
// given) telling why. The new file keeps the old one's permission bits; a
// new file gets 0666 less the umask. write (default ::write) is the call
// that writes each chunk. Blocks until the data are on the disk.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                 const WriteCall& write = {});

// As replaceFile(), but on failure *reason (when given) is the system's
// reason alone ("No space left on device"), for callers that name the file
// in their own words.
bool replaceFileWithReason(const QString& path, const QByteArray& bytes, QString* reason,
                           const WriteCall& write = {});

// The name of a temporary file for the file named targetName: "." +
// targetName + ".velumo-save-" + six letters or digits (suffix).
QString temporaryFileName(const QString& targetName, const QString& suffix);

// Whether name is a temporary file name for the file named targetName.
bool isTemporaryFileName(const QString& name, const QString& targetName);

} // namespace velumo
