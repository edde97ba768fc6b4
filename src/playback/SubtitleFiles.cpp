/*
 * Finds subtitle files by name. isSubtitleFileName() checks the extension alone.
 * subtitleFilesBeside() lists a media file's folder and keeps the regular files named as the media
 * stem, an optional language part, and a subtitle extension. Both use withoutSubtitleExtension(),
 * whose null result means no match.
 */
#include "playback/SubtitleFiles.h"

#include "platform/files/PathBytes.h"

#include <QStringList>

#include <algorithm>

namespace velumo {

namespace {

const QStringList& subtitleExtensions() {
    static const QStringList extensions = {QStringLiteral(".srt"), QStringLiteral(".ass"),
                                           QStringLiteral(".ssa"), QStringLiteral(".vtt"),
                                           QStringLiteral(".sub")};
    return extensions;
}

// The name of `path` with a subtitle extension cut off; null when it has
// none.
QString withoutSubtitleExtension(const QString& name) {
    for (const QString& extension : subtitleExtensions()) {
        // The size test keeps a bare ".srt" from matching with an empty base; the match ignores
        // case.
        if (name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive))
            return name.left(name.size() - extension.size());
    }
    return QString();
}

} // namespace

bool isSubtitleFileName(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return !withoutSubtitleExtension(name).isNull();
}

QList<SubtitleFile> subtitleFilesBeside(const QString& mediaPath) {
    QList<SubtitleFile> found;
    if (mediaPath.isEmpty() || isNetworkAddress(mediaPath))
        return found;
    const qsizetype slash = mediaPath.lastIndexOf(QLatin1Char('/'));
    // A path without a slash lists the current folder. "/film.mkv" cuts to an empty folder, so the
    // listing below uses "/" instead.
    const QString folder = slash < 0 ? QStringLiteral(".") : mediaPath.left(slash);
    const QString mediaName = mediaPath.mid(slash + 1);
    const qsizetype dot = mediaName.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0, or no dot at all, keeps the whole name: ".hidden" and "film" are their
    // own stems.
    const QString stem = dot <= 0 ? mediaName : mediaName.left(dot);
    if (stem.isEmpty())
        return found;
    for (const QString& entry : directoryEntries(slash == 0 ? QStringLiteral("/") : folder)) {
        const QString name = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
        const QString base = withoutSubtitleExtension(name);
        // startsWith is case-sensitive, unlike the extension test, so for stem "film" the entry
        // "Film.srt" is skipped.
        if (base.isNull() || !base.startsWith(stem))
            continue;
        QString language;
        if (base.size() != stem.size()) {
            // film.ja.srt: one dot, then the language part.
            if (base.at(stem.size()) != QLatin1Char('.'))
                continue;
            // "film2.srt" fails the dot test above. "film.ja.en.srt" gives "ja.en" and is skipped
            // below for its dot.
            language = base.mid(stem.size() + 1);
            if (language.isEmpty() || language.contains(QLatin1Char('.')))
                continue;
        }
        if (fileKind(entry) != FileKind::RegularFile)
            continue;
        // Keeps the bare name when the media path had no folder, matching its relative form.
        found.append({slash < 0 ? name : entry, language});
    }
    std::sort(found.begin(), found.end(),
              [](const SubtitleFile& a, const SubtitleFile& b) { return a.path < b.path; });
    return found;
}

} // namespace velumo
