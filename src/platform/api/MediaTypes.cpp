/*
 * Keeps an ordered list of extension registrations, seeded by the constructor with the back end's
 * types and a trailing ".*" catch-all; add() only appends to it. lookup() searches that list by
 * extension, and filterString() turns the same list into an open-dialog filter through
 * filePattern().
 */
#include "platform/api/MediaTypes.h"

#include <QStringList>

namespace velumo {

namespace {

// "*" followed by the extension; the catch-all ".*" becomes "*", which on
// this platform also matches names without a dot.
QString filePattern(const QString& extension) {
    if (extension == QLatin1String(".*"))
        return QStringLiteral("*");
    return QLatin1Char('*') + extension;
}

} // namespace

MediaTypeRegistry::MediaTypeRegistry()
    : m_registrations{
          {".avi", QStringLiteral("AVI ファイル")},
          {".wmv", QStringLiteral("WMV ファイル")},
          {".mp4", QStringLiteral("MPEG4 ファイル")},
          {".m4v", QStringLiteral("MPEG4 ファイル")},
          {".mov", QStringLiteral("QuickTime ファイル")},
          {".wma", QStringLiteral("Windows Media オーディオ ファイル")},
          {".mp3", QStringLiteral("MPEG Layer 3 ファイル")},
          {".wav", QStringLiteral("WAV ファイル")},
          {".*", QStringLiteral("すべてのファイル")},
      } {}

void MediaTypeRegistry::add(const MediaTypeRegistration& registration) {
    m_registrations.append(registration);
}

const MediaTypeRegistration* MediaTypeRegistry::lookup(const QString& extension) const {
    // An exact match wins first, so an extension appended by add() is found only if no earlier
    // registration has it in any letter case.
    for (const auto& r : m_registrations) {
        if (r.extension.compare(extension, Qt::CaseInsensitive) == 0)
            return &r;
    }
    // This second pass gives unknown extensions such as ".mkv" the first ".*" entry; the
    // constructor's list always holds one, so nullptr needs a list without it.
    for (const auto& r : m_registrations) {
        if (r.extension == QLatin1String(".*"))
            return &r;
    }
    return nullptr;
}

QString MediaTypeRegistry::filterString() const {
    QStringList patterns;
    QStringList lines;
    for (const auto& r : m_registrations) {
        const QString pattern = filePattern(r.extension);
        patterns.append(pattern);
        lines.append(r.description + QLatin1String(" (") + pattern + QLatin1Char(')'));
    }
    // Added after the loop so its pattern list holds every registration's pattern, the catch-all's
    // "*" included.
    lines.prepend(QStringLiteral("すべてのファイル (") + patterns.join(QLatin1Char(' ')) +
                  QLatin1Char(')'));
    return lines.join(QLatin1String(";;"));
}

} // namespace velumo
