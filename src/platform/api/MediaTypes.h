#pragma once

#include <QList>
#include <QString>

namespace velumo {

struct MediaTypeRegistration {
    QString extension; // with its dot: ".mp4"; ".*" matches every extension
    QString description;
};

// The media types the player offers, in registration order. A lookup by
// extension takes the first match; the open dialog's filter lists them all.
class MediaTypeRegistry {
public:
    // The built-in registrations of the media back end, in order.
    MediaTypeRegistry();

    void add(const MediaTypeRegistration& registration);
    const QList<MediaTypeRegistration>& registrations() const { return m_registrations; }

    // First registration matching `extension` (case-insensitive, with its
    // dot), falling back to ".*"; nullptr when none matches.
    const MediaTypeRegistration* lookup(const QString& extension) const;

    // QFileDialog filter: first "すべてのファイル (all patterns)", then one line
    // per registration, "description (*ext)", lines separated by ";;" and
    // patterns within a line by blanks (QFileDialog's form). The catch-all
    // ".*" is written as "*".
    QString filterString() const;

private:
    QList<MediaTypeRegistration> m_registrations;
};

} // namespace velumo
