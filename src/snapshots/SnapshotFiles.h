#pragma once

#include "platform/MediaTime.h"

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
// goes to a temporary file in the same folder that is then renamed over the
// final name, so the final name never holds a half-written file and an
// existing file is replaced whole. On failure nothing is left behind.
SaveResult savePicture(const QImage& image, const QString& fileDir, PictureKind kind,
                       const QString& stem);

} // namespace velumo
