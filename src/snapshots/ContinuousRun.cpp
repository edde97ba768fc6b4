/*
 * Runs continuous and chapter runs as a chain of asynchronous steps. begin() takes the command
 * gate, prepare() loads the selected entry into the snapshot player, and shootNext() asks the
 * frame source for one picture at a time at the times a RunPlan hands out. onTaken() saves each
 * picture or passes it on, then asks for the next. m_preparing marks the load phase, m_plan the
 * shot phase and m_waiting a frame request in flight. Every end emits finished(), whose handler
 * gives the gate back.
 */
#include "snapshots/ContinuousRun.h"

#include "playback/TimeText.h"
#include "snapshots/SnapshotFiles.h"
#include "snapshots/SnapshotPlayer.h"

#include <utility>

namespace velumo {

ContinuousRun::ContinuousRun(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {
    // Snapshots listens to the same frame source, so m_waiting tells this run's answers apart from
    // others.
    connect(&m_d.frames, &IFrameSource::taken, this, &ContinuousRun::onTaken);
    connect(&m_d.frames, &IFrameSource::cancelled, this, &ContinuousRun::onCancelled);
    // Every end passes through finished(); the gate is free again before
    // anyone told of the end may start another command.
    connect(this, &ContinuousRun::finished, this, [this] {
        // Clearing the flag first releases the gate at most once per begin(). A repeated
        // finished() therefore leaves a gate that another command has since taken alone.
        if (std::exchange(m_holdsGate, false))
            m_d.gate.release();
    });
}

bool ContinuousRun::begin() {
    if (!m_d.gate.take())
        return false;
    m_holdsGate = true;
    // The folder and stem are copied so that pictures stay with the file that was playing when the
    // run was asked for.
    m_fileDir = m_d.playing.folder;
    m_fileStem = m_d.playing.stem;
    return true;
}

void ContinuousRun::prepare(std::function<void(bool)> then) {
    m_preparing = true;
    loadSelectedEntry(m_d.context.playlist, m_d.snapshotPlayer, m_d.context.dialogs, this,
                      [this, then = std::move(then)](bool loaded) {
                          // cancel() has already ended the run, so a late answer must not start
                          // shots. A player that did load is emptied again.
                          if (!m_preparing) {
                              // Cancelled meanwhile.
                              if (loaded)
                                  unloadSnapshotPlayer(m_d.snapshotPlayer);
                              return;
                          }
                          m_preparing = false;
                          // The time list is cleared only after the load answers, for a failed
                          // load as well.
                          emit timeListCleared();
                          then(loaded);
                      });
}

void ContinuousRun::startContinuous(int intervalSeconds) {
    if (!begin())
        return;
    // Without a file, nothing is loaded; the finished() handler still frees the gate.
    if (m_d.context.mainPlayer.fileName().isEmpty()) {
        emit finished();
        return;
    }
    prepare([this, intervalSeconds](bool loaded) {
        if (!loaded) {
            emit finished();
            return;
        }
        // The main player's position in units becomes float seconds. For example, 125,000,000
        // units gives 12.5 s.
        const float start =
            static_cast<float>(static_cast<double>(m_d.context.mainPlayer.currentTime()) /
                               static_cast<double>(kUnitsPerSecond));
        m_mode = Mode::Continuous;
        m_plan = RunPlan::continuous(start, static_cast<float>(intervalSeconds),
                                     m_d.playing.durationSec);
        // The busy state is entered only after loading; finish() always leaves it.
        m_d.busy.enter();
        shootNext();
    });
}

void ContinuousRun::startChapter() {
    if (!begin())
        return;
    // The panel is still requested, so it shows with an empty time list.
    if (m_d.context.mainPlayer.fileName().isEmpty()) {
        emit timeListCleared();
        emit chapterPanelRequested();
        emit finished();
        return;
    }
    prepare([this](bool loaded) {
        if (!loaded) {
            emit chapterPanelRequested();
            emit finished();
            return;
        }
        m_mode = Mode::Chapter;
        // Clears the previous run's picture, so finish() does not put a stale image on the
        // clipboard.
        m_lastPicture = QImage();
        m_plan = RunPlan::chapter(m_d.playing.durationSec);
        m_d.busy.enter();
        shootNext();
    });
}

void ContinuousRun::cancel() {
    // Only the load phase can be abandoned. Once shots have begun this does nothing.
    if (!m_preparing)
        return;
    m_preparing = false;
    // Drops the load in flight, which then reports nothing.
    unloadSnapshotPlayer(m_d.snapshotPlayer);
    emit finished();
}

void ContinuousRun::endAfterPicture() {
    if (m_preparing) {
        cancel();
        return;
    }
    // The flag is checked in shootNext(), so the picture in flight is still handled first.
    if (m_plan)
        m_endRequested = true;
}

void ContinuousRun::shootNext() {
    // Checked before every shot, the first included, so Escape held at start ends the run at once.
    if (m_endRequested || m_d.keys.escapeDown()) {
        finish();
        return;
    }
    const std::optional<float> t = m_plan->next();
    if (!t) {
        finish();
        return;
    }
    m_shotSeconds = *t;
    // The size is read per shot, so a size change during a run applies to later pictures.
    const IFrameSource::Request request{&m_d.snapshotPlayer, RunPlan::seekTarget(*t),
                                        m_d.size.size()};
    if (!m_d.frames.start(request)) {
        finish(QStringLiteral("スナップショット用のプレーヤーから画像を取得できません"));
        return;
    }
    // Set only after start() accepts the request; onTaken() and onCancelled() ignore answers until
    // then.
    m_waiting = true;
}

void ContinuousRun::onTaken(const IFrameSource::Result& result) {
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_mode == Mode::Continuous) {
        const SaveResult saved = savePicture(result.image, m_fileDir, PictureKind::Continuous,
                                             snapshotStem(m_fileStem, result.position));
        if (!saved.ok) {
            finish(saved.error);
            return;
        }
    } else {
        const SaveResult folder = makePictureFolder(m_fileDir, PictureKind::Continuous);
        if (!folder.ok) {
            finish(folder.error);
            return;
        }
        m_lastPicture = result.image;
        // next() has already counted this shot, so the first picture gets index 0 and the
        // twentieth gets 19.
        emit chapterPicture(m_plan->shotsMade() - 1, result.image, m_shotSeconds);
    }
    shootNext();
}

void ContinuousRun::onCancelled() {
    if (!m_waiting)
        return;
    m_waiting = false;
    finish(QStringLiteral(
        "画像を取得する前にメディアが閉じられたため、連続スナップショットを中止しました"));
}

void ContinuousRun::finish(const QString& error) {
    const Mode mode = m_mode;
    // Dropping the plan makes running() false.
    m_plan.reset();
    m_endRequested = false;
    unloadSnapshotPlayer(m_d.snapshotPlayer);
    // The busy state is left before any dialog, so the error report can take input.
    m_d.busy.leave();
    QString failure = error;
    if (mode == Mode::Chapter && !m_lastPicture.isNull()) {
        // The pictures went to the panel directly; only the last one is left
        // on the clipboard.
        if (!m_d.clipboard.setImage(m_lastPicture) && failure.isEmpty())
            failure = QStringLiteral("クリップボードを開けません");
        m_lastPicture = QImage();
    }
    if (!failure.isEmpty())
        m_d.context.dialogs.errorReport(failure);
    // The panel request comes before finished(), while the gate is still held.
    if (mode == Mode::Chapter)
        emit chapterPanelRequested();
    emit finished();
}

} // namespace velumo
