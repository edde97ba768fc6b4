#pragma once

#include "platform/api/MediaTime.h"
#include "platform/files/FileReplace.h"

#include <QImage>
#include <QString>

namespace velumo {

// The four kinds of picture and the folder each is written to, directly
// under the playing file's folder.
enum class PictureKind {
    FullSize,   // "_GENSUN"
    Reduced,    // "_SNAP"
    Continuous, // "_RENZOK"
    Chapter,    // "_CHAP"
};

QString folderName(PictureKind kind);

// `fileDir` (ending with "/") + the kind's folder name.
QString pictureFolder(const QString& fileDir, PictureKind kind);

// The folder path + "/" + `stem` + ".jpg".
QString picturePath(const QString& fileDir, PictureKind kind, const QString& stem);

struct SaveResult {
    bool ok = false;
    QString path;  // the final path (also on failure, once it is known)
    QString error; // the failing operation and its message; empty on success
};

// Creates the kind's folder with every missing parent; an existing folder is
// reused. On failure `error` names the folder and the system's reason.
SaveResult makePictureFolder(const QString& fileDir, PictureKind kind);

// Writes `image` as a JPEG at the encoder's default quality to
// picturePath(fileDir, kind, stem), creating the folder first. The picture
// is encoded in memory and written through replaceFile()'s checked
// replacement: a hidden temporary file beside the final name, every write's
// count checked, flushed to the disk, then renamed over the final name. So
// the final name only ever holds a whole picture (an existing file is
// replaced whole or kept), and a failure (a full disk) leaves nothing new
// behind and says why, naming the file. `write` (default ::write) writes
// each chunk. Blocks until the picture is on the disk.
SaveResult savePicture(const QImage& image, const QString& fileDir, PictureKind kind,
                       const QString& stem, const WriteCall& write = {});

} // namespace velumo
