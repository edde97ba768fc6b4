#include "snapshots/Snapshots.h"

#include "platform/MessageText.h"
#include "snapshots/SnapshotPlayer.h"

namespace velumo {

Snapshots::Snapshots(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    connect(&m_d.frames, &IFrameSource::taken, this, &Snapshots::onTaken);
    connect(&m_d.frames, &IFrameSource::cancelled, this, &Snapshots::onCancelled);
}

void Snapshots::fullSize(QSize viewSize) {
    if (running() || m_d.mainPlayer.fileName().isEmpty())
        return;
    emit sizeDialogHideRequested();
    m_d.busy.enter();
    m_busyHeld = true;
    if (!m_d.frames.start({&m_d.mainPlayer, std::nullopt, viewSize})) {
        abandon();
        return;
    }
    m_running = PictureKind::FullSize;
}

void Snapshots::reduced() {
    if (running() || m_d.mainPlayer.fileName().isEmpty())
        return;
    // The busy state is not held while the entry loads: a slow source must
    // not hold back a close, and a warning needs the input it would drop.
    m_loading = true;
    loadSelectedEntry(m_d.playlist, m_d.snapshotPlayer, m_d.dialogs, this, [this](bool loaded) {
        m_loading = false;
        if (!loaded) {
            abandon();
            return;
        }
        m_d.busy.enter();
        m_busyHeld = true;
        const IFrameSource::Request request{&m_d.snapshotPlayer, m_d.mainPlayer.currentTime(),
                                            QSize(m_d.state.snapWidth, m_d.state.snapHeight)};
        if (!m_d.frames.start(request)) {
            unloadSnapshotPlayer(m_d.snapshotPlayer);
            abandon();
            return;
        }
        m_running = PictureKind::Reduced;
    });
}

void Snapshots::onTaken(const IFrameSource::Result& result) {
    if (!m_running)
        return;
    const PictureKind kind = *m_running;
    m_running.reset();

    const QString text = m_d.timeText.write(result.position);
    emit currentTimeWritten(text, m_d.timeText.remainingHint(result.position));
    const SaveResult saved = savePicture(result.image, m_d.state.fileDir, kind,
                                         snapshotStem(m_d.state.fileStem, result.position));
    if (kind == PictureKind::Reduced)
        unloadSnapshotPlayer(m_d.snapshotPlayer);
    end();

    if (!saved.ok) {
        m_d.dialogs.errorReport(saved.error);
    } else {
        const QString heading =
            kind == PictureKind::FullSize
                ? QStringLiteral("保存した原寸大スナップショット画像のファイル名は以下のとおりです")
                : QStringLiteral(
                      "保存した縮小版スナップショット画像のファイル名は以下のとおりです");
        m_d.dialogs.message(MessageKind::Information,
                            heading + QLatin1Char('\n') + elideForMessage(saved.path),
                            {MessageButton::Ok}, MessageButton::Ok);
    }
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
    m_d.dialogs.errorReport(QStringLiteral(
        "画像を取得する前にメディアが閉じられたため、スナップショットを作成できませんでした"));
    emit finished();
}

void Snapshots::abandon() {
    end();
    emit finished();
}

void Snapshots::end() {
    if (m_busyHeld) {
        m_busyHeld = false;
        m_d.busy.leave();
    }
}

} // namespace velumo
