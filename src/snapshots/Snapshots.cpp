/*
 * Takes single full-size and reduced snapshots. begin() requires a file in the main player and
 * takes the gate. fullSize() asks the frame source for a main-player picture at the view size.
 * reduced() first loads the selected entry into the snapshot player, then asks for a picture at
 * the main player's current time and the configured size. onTaken() writes the time box, saves,
 * unloads the snapshot player for a reduced shot, leaves busy and reports. m_running marks the
 * request in flight and m_busyHeld the busy state; finished() frees the gate.
 */
#include "snapshots/Snapshots.h"

#include "platform/api/MessageText.h"
#include "snapshots/SnapshotPlayer.h"

#include <utility>

namespace velumo {

Snapshots::Snapshots(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.frames, &IFrameSource::taken, this, &Snapshots::onTaken);
    connect(&m_d.frames, &IFrameSource::cancelled, this, &Snapshots::onCancelled);
    // Every end passes through finished(); the gate is free again before
    // anyone told of the end may start another command.
    connect(this, &Snapshots::finished, this, [this] {
        if (std::exchange(m_holdsGate, false))
            m_d.gate.release();
    });
}

bool Snapshots::begin() {
    // Without a file, the gate is never taken, so nothing needs releasing.
    if (m_d.context.mainPlayer.fileName().isEmpty() || !m_d.gate.take())
        return false;
    m_holdsGate = true;
    m_fileDir = m_d.playing.folder;
    m_fileStem = m_d.playing.stem;
    return true;
}

void Snapshots::fullSize(QSize viewSize) {
    if (!begin())
        return;
    // The size dialog is hidden before the busy state blocks input.
    emit sizeDialogHideRequested();
    m_d.busy.enter();
    m_busyHeld = true;
    // No time is passed, unlike the reduced request below, which gives the main player's current
    // time.
    if (!m_d.frames.start({&m_d.context.mainPlayer, std::nullopt, viewSize})) {
        // abandon() leaves the busy state and emits finished(), which frees the gate.
        abandon();
        return;
    }
    m_running = PictureKind::FullSize;
}

void Snapshots::reduced() {
    if (!begin())
        return;
    // The busy state is not held while the entry loads: a slow source must
    // not hold back a close, and a warning needs the input it would drop.
    loadSelectedEntry(
        m_d.context.playlist, m_d.snapshotPlayer, m_d.context.dialogs, this, [this](bool loaded) {
            if (!loaded) {
                abandon();
                return;
            }
            m_d.busy.enter();
            m_busyHeld = true;
            const IFrameSource::Request request{
                &m_d.snapshotPlayer, m_d.context.mainPlayer.currentTime(), m_d.size.size()};
            if (!m_d.frames.start(request)) {
                // The entry is already loaded, so the snapshot player is emptied before the run is
                // given up.
                unloadSnapshotPlayer(m_d.snapshotPlayer);
                abandon();
                return;
            }
            m_running = PictureKind::Reduced;
        });
}

void Snapshots::onTaken(const IFrameSource::Result& result) {
    // Ignores frame answers while no request of this object is in flight, such as answers meant
    // for ContinuousRun.
    if (!m_running)
        return;
    const PictureKind kind = *m_running;
    m_running.reset();

    // The time box shows the position of the picture actually taken, not the one asked for.
    const QString text = m_d.context.timeText.write(result.position);
    emit currentTimeWritten(text, m_d.context.timeText.remainingHint(result.position));
    const SaveResult saved =
        savePicture(result.image, m_fileDir, kind, snapshotStem(m_fileStem, result.position));
    if (kind == PictureKind::Reduced)
        unloadSnapshotPlayer(m_d.snapshotPlayer);
    // The busy state is left before any message, so the dialog can take input.
    end();

    if (!saved.ok) {
        m_d.context.dialogs.errorReport(saved.error);
    } else {
        const QString heading =
            kind == PictureKind::FullSize
                ? QStringLiteral("保存した原寸大スナップショット画像のファイル名は以下のとおりです")
                : QStringLiteral(
                      "保存した縮小版スナップショット画像のファイル名は以下のとおりです");
        m_d.context.dialogs.message(MessageKind::Information,
                                    heading + QLatin1Char('\n') + elideForMessage(saved.path),
                                    {MessageButton::Ok}, MessageButton::Ok);
    }
    // finished() comes after the report, so the gate is released last.
    emit finished();
}

void Snapshots::onCancelled() {
    if (!m_running)
        return;
    const PictureKind kind = *m_running;
    m_running.reset();
    if (kind == PictureKind::Reduced)
        unloadSnapshotPlayer(m_d.snapshotPlayer);
    end();
    m_d.context.dialogs.errorReport(QStringLiteral(
        "画像を取得する前にメディアが閉じられたため、スナップショットを作成できませんでした"));
    emit finished();
}

void Snapshots::abandon() {
    end();
    emit finished();
}

void Snapshots::end() {
    // A reduced shot whose load failed never entered the busy state, so leave() is skipped.
    if (m_busyHeld) {
        m_busyHeld = false;
        m_d.busy.leave();
    }
}

} // namespace velumo
