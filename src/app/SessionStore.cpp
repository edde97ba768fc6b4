/*
 * Reads the settings file and the playlist file into a run's values and writes them back, turning
 * each read or write failure into a message that names the file. Loading comes in three steps:
 * loadSettings returns StoredSettings, applySettings hands them to the playlist and SessionValues,
 * and loadPlaylist replaces the entries with the playlist file's and remembers its encoding for
 * save. save reads each file again before writing it, so a file that cannot be read is reported
 * rather than written over.
 */
#include "app/SessionStore.h"

#include "app/IniFile.h"
#include "app/Resume.h"
#include "platform/api/MessageText.h"

#include <utility>

namespace velumo {

namespace {

// The path is shortened by elideForMessage and the error text follows on a second line;
// cannotWrite builds the same two-line shape.
QString cannotRead(const QString& path, const QString& error) {
    return QStringLiteral("%1 を読み込めません\n%2").arg(elideForMessage(path), error);
}

QString cannotWrite(const QString& path, const QString& error) {
    return QStringLiteral("%1 に書き込めません\n%2").arg(elideForMessage(path), error);
}

} // namespace

SessionStore::SessionStore(FileLocations files, const QLocale& locale, IDialogs& dialogs)
    : m_files(std::move(files)), m_locale(locale), m_dialogs(dialogs) {}

StoredSettings SessionStore::loadSettings() {
    IniFile ini;
    // A file that cannot be read is only reported; the values still come from readSettings, and
    // the start carries on.
    if (!ini.load(m_files.iniPath))
        m_dialogs.errorReport(cannotRead(m_files.iniPath, ini.errorString()));
    StoredSettings stored = readSettings(ini, m_locale);
    stored.resume = readResumeEnabled(ini);
    return stored;
}

void SessionStore::applySettings(const StoredSettings& stored, SessionValues& state,
                                 Playlist& playlist) {
    // A non-empty listItems becomes one single entry taken whole; an empty one clears the list.
    playlist.setEntries(stored.listItems.isEmpty() ? QStringList{} : QStringList{stored.listItems});
    state.snapWidth = stored.snapWidth;
    state.snapHeight = stored.snapHeight;
    state.volumeLevel = stored.volumeLevel;
    state.stepSeconds = stored.stepSeconds;
    state.resume = stored.resume;
}

bool SessionStore::loadPlaylist(Playlist& playlist) {
    const ListFile::ReadResult list = ListFile::load(m_files.listPath);
    switch (list.status) {
    case ListFile::Status::Loaded:
        playlist.setEntries(list.content.entries);
        // Kept for save, which writes the list back in this encoding; a missing file leaves the
        // initial System encoding.
        m_listEncoding = list.content.encoding;
        return true;
    case ListFile::Status::Missing:
        return true;
    case ListFile::Status::Failed:
        m_dialogs.errorReport(cannotRead(m_files.listPath, list.errorString));
        return false;
    }
    // Reached only for a status outside the three cases, which is treated like a missing file.
    return true;
}

QStringList SessionStore::save(const QRect& outerBounds, const SessionValues& state,
                               const Playlist& playlist) {
    QStringList failures;
    IniFile ini;
    if (!ini.load(m_files.iniPath)) {
        // Writing over a file that could not be read would lose its other lines.
        failures.append(cannotWrite(m_files.iniPath, ini.errorString()));
    } else {
        // stored starts from the defaults and only the bounds and state values are set;
        // writeSettings skips listItems, and resume is written separately from state.resume.
        StoredSettings stored;
        stored.top = outerBounds.top();
        stored.left = outerBounds.left();
        stored.height = outerBounds.height();
        stored.width = outerBounds.width();
        stored.snapWidth = state.snapWidth;
        stored.snapHeight = state.snapHeight;
        stored.volumeLevel = state.volumeLevel;
        stored.stepSeconds = state.stepSeconds;
        writeSettings(ini, stored, m_locale);
        writeResumeEnabled(ini, state.resume);
        if (!ini.save())
            failures.append(cannotWrite(m_files.iniPath, ini.errorString()));
    }
    // Nor is a playlist file written over when it cannot be read.
    const ListFile::ReadResult old = ListFile::load(m_files.listPath);
    QString error;
    // Only the status of this read is used; its entries are discarded and the current playlist is
    // what gets written.
    if (old.status == ListFile::Status::Failed)
        failures.append(cannotWrite(m_files.listPath, old.errorString));
    else if (!ListFile::save(m_files.listPath, playlist.entries(), m_listEncoding, &error))
        failures.append(cannotWrite(m_files.listPath, error));
    for (const QString& failure : std::as_const(failures))
        qWarning("%s", qPrintable(failure));
    return failures;
}

} // namespace velumo
