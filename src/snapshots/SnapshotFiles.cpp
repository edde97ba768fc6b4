/*
 * Names the picture folders and paths, creates a folder on demand and writes JPEG pictures.
 * savePicture builds on makePictureFolder and picturePath, encodes the image in memory and hands
 * the bytes to replaceFileWithReason. Every failure returns as a SaveResult whose message names
 * the folder or file.
 */
#include "snapshots/SnapshotFiles.h"

#include "platform/api/MessageText.h"
#include "platform/files/FileReplace.h"
#include "playback/TimeText.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcPictures, "velumo.pictures")

namespace velumo {

QString folderName(PictureKind kind) {
    switch (kind) {
    case PictureKind::FullSize:
        return QStringLiteral("_GENSUN");
    case PictureKind::Reduced:
        return QStringLiteral("_SNAP");
    case PictureKind::Continuous:
        return QStringLiteral("_RENZOK");
    case PictureKind::Chapter:
        return QStringLiteral("_CHAP");
    }
    // Reached only for a value outside the four enumerators, giving an empty name.
    return {};
}

QString pictureFolder(const QString& fileDir, PictureKind kind) {
    // Plain concatenation: "dir/" gives "dir/_SNAP", so fileDir must end with a separator.
    return fileDir + folderName(kind);
}

QString picturePath(const QString& fileDir, PictureKind kind, const QString& stem) {
    return pictureFolder(fileDir, kind) + QLatin1Char('/') + stem + QStringLiteral(".jpg");
}

SaveResult makePictureFolder(const QString& fileDir, PictureKind kind) {
    SaveResult result;
    const QString folder = pictureFolder(fileDir, kind);
    std::error_code ec;
    // encodeName gives the local 8-bit file name encoding that std::filesystem receives here.
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    // An existing directory is not an error; ec is set only when creation fails.
    std::filesystem::create_directories(path, ec);
    // Turns an existing non-directory at the path into an error. A failing is_directory keeps its
    // own error code.
    if (!ec && !std::filesystem::is_directory(path, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        result.error = QStringLiteral("フォルダ %1 を作成できません: %2")
                           .arg(elideForMessage(folder), QString::fromLocal8Bit(ec.message()));
        return result;
    }
    result.ok = true;
    return result;
}

SaveResult savePicture(const QImage& image, const QString& fileDir, PictureKind kind,
                       const QString& stem, const WriteCall& write) {
    SaveResult result = makePictureFolder(fileDir, kind);
    // The path is filled in before the check, so a folder failure still carries it.
    result.path = picturePath(fileDir, kind, stem);
    if (!result.ok)
        return result;
    // makePictureFolder set ok; it must be false again until the write succeeds.
    result.ok = false;
    const QString cannotWrite = QStringLiteral("ファイル %1 を書き込めません: %2");
    // The whole picture is encoded in memory first, so that every byte that
    // reaches the disk goes through one checked write.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // A null image, a failed encode or empty output all report as an encoding failure.
    if (image.isNull() || !writer.write(image) || jpeg.isEmpty()) {
        result.error =
            cannotWrite.arg(elideForMessage(result.path), QStringLiteral("JPEG encoding failed"));
        return result;
    }
    QString reason;
    if (!replaceFileWithReason(result.path, jpeg, &reason, write)) {
        result.error = cannotWrite.arg(elideForMessage(result.path), reason);
        // The log gets the full path, while the dialog text above gets the shortened one.
        qCWarning(lcPictures, "%s", qUtf8Printable(cannotWrite.arg(result.path, reason)));
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace velumo
