#include "snapshots/SnapshotFiles.h"

#include "platform/MessageText.h"
#include "playback/TimeText.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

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
    return {};
}

QString pictureFolder(const QString& fileDir, PictureKind kind) {
    return fileDir + folderName(kind);
}

QString picturePath(const QString& fileDir, PictureKind kind, const QString& stem) {
    return pictureFolder(fileDir, kind) + QLatin1Char('/') + stem + QStringLiteral(".jpg");
}

SaveResult makePictureFolder(const QString& fileDir, PictureKind kind) {
    SaveResult result;
    const QString folder = pictureFolder(fileDir, kind);
    std::error_code ec;
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::filesystem::create_directories(path, ec);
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
                       const QString& stem) {
    SaveResult result = makePictureFolder(fileDir, kind);
    result.path = picturePath(fileDir, kind, stem);
    if (!result.ok)
        return result;
    result.ok = false;
    const QString cannotWrite = QStringLiteral("ファイル %1 を書き込めません: %2");
    QSaveFile file(result.path);
    // Without this a folder that may not be written to would make QSaveFile
    // write the final name in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = cannotWrite.arg(elideForMessage(result.path), file.errorString());
        return result;
    }
    if (!image.save(&file, "JPG")) {
        file.cancelWriting();
        result.error =
            cannotWrite.arg(elideForMessage(result.path), QStringLiteral("JPEG encoding failed"));
        return result;
    }
    if (!file.commit()) {
        result.error = cannotWrite.arg(elideForMessage(result.path), file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace velumo
