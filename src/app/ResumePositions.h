#pragma once

#include "platform/api/MediaTime.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace velumo {

// Where files were left, kept in a file of their own beside the settings
// file (FileLocations::resumePath). The file holds one line per media file,
// oldest first: the position in 100 ns units, a tab, the path's bytes
// (pathToBytes()), "\n". Paths holding a line break are never kept. At most
// kLimit files are kept; remembering one more forgets the oldest.
//
// Writes go through the checked file replacement (replaceFile()), so the
// file is always whole, old or new. saveSoon() writes on a worker thread of
// its own and never blocks the caller; saveNow() writes on the caller's
// thread (at close). Reads of the positions come from memory. GUI thread
// only, apart from the worker, which touches nothing but its own copy of the
// bytes.
class ResumePositions : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 1000;

    explicit ResumePositions(const QString& filePath, QObject* parent = nullptr);
    // Waits for a write in flight.
    ~ResumePositions() override;

    const QString& filePath() const { return m_filePath; }

    // Reads the file; a missing file is an empty store. Lines that do not
    // read are passed over. False with *error when the file exists but
    // cannot be read (the store is then empty).
    bool load(QString* error = nullptr);

    std::optional<MediaTime> position(const QString& path) const;
    // Remembers `position` for `path` as the newest entry.
    void remember(const QString& path, MediaTime position);
    void forget(const QString& path);
    // The paths kept, oldest first.
    QStringList paths() const;

    // Whether the positions changed since they were last written.
    bool unsaved() const { return m_unsaved; }
    // Writes the positions on the worker when they changed; a write already
    // under way is followed by one more with the newest positions.
    // saveFailed() tells of a failure.
    void saveSoon();
    // Waits for a write in flight, then writes the positions here when they
    // changed. False with *error (the system's reason, with the file's
    // path) when the file could not be replaced; the old file stays whole.
    bool saveNow(QString* error = nullptr);

    // The bytes of the file for the positions kept.
    QByteArray text() const;

signals:
    // A write by saveSoon() failed; `text` names the file and the reason.
    void saveFailed(const QString& text);

private:
    struct Entry {
        QString path;
        MediaTime position = 0;
    };

    void startWrite();
    void writeDone(bool ok, const QString& error);

    QString m_filePath;
    QList<Entry> m_entries; // oldest first
    bool m_unsaved = false;
    bool m_writing = false;
    bool m_writeAgain = false;
    QThreadPool m_worker;
};

} // namespace velumo
