/*
 * Runs the program's start and close sequences over the parts it is given. start() loads the
 * settings, applies them to the parts, loads the resume positions and the playlist, and then
 * queues startFirst(). startFirst() plays the command-line file or the last playlist entry and
 * emits started(). mayClose() saves the settings, the playlist and the resume positions, asks the
 * user whether to close anyway when any save fails, and emits closed(). SessionWindow callbacks
 * are called only when set.
 */
#include "app/Session.h"

#include "app/Resume.h"
#include "app/ResumePositions.h"

#include <QTimer>

namespace velumo {

Session::Session(const Parts& parts, SessionWindow window, QObject* parent)
    : QObject(parent), m_p(parts), m_window(std::move(window)) {}

void Session::start() {
    // Values in place before the settings are read. load() replaces them with the stored ones.
    m_p.seek.setStepSeconds(0);
    m_p.volume.setLevel(0.5f);
    // If the playlist fails to load, the timers are not stopped, startFirst() is not queued, and
    // started() is never emitted.
    if (!load())
        return;
    m_p.timers.transport.stop();
    m_p.timers.seekPreview.stop();
    m_p.timers.step.stop();
    // The players need the views on screen before they load video, so the
    // first start runs once the window has been shown.
    QMetaObject::invokeMethod(this, &Session::startFirst, Qt::QueuedConnection);
}

bool Session::load() {
    const StoredSettings stored = m_p.store.loadSettings();
    if (m_window.place)
        m_window.place(stored);
    SessionValues values;
    SessionStore::applySettings(stored, values, m_p.playlist);
    m_p.snapshotSize.set(values.snapWidth, values.snapHeight);
    m_p.volume.setLevel(values.volumeLevel);
    m_p.seek.setStepSeconds(values.stepSeconds);
    // Shows the level that the volume control holds after setLevel().
    m_p.volume.showLevel(m_p.volume.level());
    // Resume and positions are both optional. A positions file that cannot be read is reported,
    // and loading continues with an empty store.
    if (m_p.resume && m_p.positions) {
        m_p.resume->setEnabled(values.resume);
        QString error;
        if (!m_p.positions->load(&error))
            m_p.dialogs.errorReport(error);
    }
    if (m_window.showStep)
        m_window.showStep(m_p.seek.stepSeconds());
    return m_p.store.loadPlaylist(m_p.playlist);
}

void Session::startFirst() {
    Playlist& playlist = m_p.playlist;
    // A command-line file takes precedence over the stored playlist. With neither, nothing plays,
    // but started() is still emitted.
    if (!m_p.commandLineFile.isEmpty()) {
        m_p.commands.addAndPlay(m_p.commandLineFile);
    } else if (!playlist.isEmpty()) {
        playlist.select(playlist.count() - 1);
        playlist.setPlayIndex(playlist.count() - 1);
        m_p.commands.startEntry(playlist.playIndex());
    }
    emit started();
}

bool Session::mayClose() {
    // Refuses a close request that arrives while the save or the question from an earlier request
    // is still running.
    if (m_asking)
        return false;
    m_asking = true;
    if (m_window.hideViews)
        m_window.hideViews();
    const QStringList failures = save();
    const bool saved = failures.isEmpty();
    bool accepted = saved;
    if (!saved) {
        const QString text =
            failures.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n保存せずに終了しますか？");
        // The default button is No, so closing without saving needs an explicit Yes.
        accepted =
            m_p.dialogs.message(MessageKind::Warning, text, {MessageButton::Yes, MessageButton::No},
                                MessageButton::No) == MessageButton::Yes;
    }
    m_asking = false;
    // saved is false when the user chose to close despite failed saves.
    if (accepted)
        emit closed(saved);
    return accepted;
}

QStringList Session::save() {
    SessionValues values;
    values.snapWidth = m_p.snapshotSize.width();
    values.snapHeight = m_p.snapshotSize.height();
    values.volumeLevel = m_p.volume.level();
    values.stepSeconds = m_p.seek.stepSeconds();
    // With no Resume part, resuming is stored as on.
    values.resume = m_p.resume ? m_p.resume->enabled() : true;
    QStringList failures = m_p.store.save(m_window.outerBounds ? m_window.outerBounds() : QRect(),
                                          values, m_p.playlist);
    if (m_p.resume && m_p.positions) {
        // leave() comes first so the playing file's position is in the store. saveNow() then waits
        // for any worker write before it writes.
        m_p.resume->leave();
        QString error;
        if (!m_p.positions->saveNow(&error)) {
            // The error is logged and added to the failures that mayClose() shows.
            qWarning("%s", qPrintable(error));
            failures.append(error);
        }
    }
    return failures;
}

} // namespace velumo
