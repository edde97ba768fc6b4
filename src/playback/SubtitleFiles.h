#pragma once

#include <QList>
#include <QString>

namespace velumo {

// A subtitle file found beside a media file.
struct SubtitleFile {
    QString path;
    // The part between the media's stem and the extension ("ja" of
    // film.ja.srt); empty for film.srt.
    QString language;

    friend bool operator==(const SubtitleFile&, const SubtitleFile&) = default;
};

// Whether `path` names a subtitle file by its extension: .srt .ass .ssa .vtt
// or .sub, in any case.
bool isSubtitleFileName(const QString& path);

// The subtitle files in the folder of the local media file `mediaPath` whose
// name is the media's stem (its name up to the last dot), optionally followed
// by a dot and a language part without dots, and a subtitle extension:
// film.srt, film.ja.srt, film.en.ass for film.mkv. Regular files only,
// sorted by name; names keep their bytes (see pathFromBytes()). Empty for a
// network address and for a folder that cannot be read. Reads the folder:
// call it once per started file, not from paint code.
QList<SubtitleFile> subtitleFilesBeside(const QString& mediaPath);

} // namespace velumo
