/*
 * Builds the three snapshot command objects from one set of dependencies and routes button
 * presses, dialog signals and chapter panel signals to them. The snapshot and continuous-run
 * commands share the busy state made from the held timers and one command gate. The constructor
 * wires what exists at once. setWindows wires the windows made later, each only the first time it
 * is passed, and the QPointer members let the handlers see when one is gone. Times written by the
 * snapshot and chapter commands end up in the current time box.
 */
#include "forms/SnapshotControls.h"

#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/Widgets.h"

#include <QLineEdit>

namespace velumo {

SnapshotControls::SnapshotControls(const Deps& deps, QObject* parent)
    : QObject(parent), m_d(deps), m_busy(deps.timers) {
    // m_busy and m_gate are members built before the body runs, so both exist when the commands
    // are made here.
    m_snapshots = std::make_unique<Snapshots>(
        Snapshots::Deps{m_d.state, m_d.playlist, m_d.mainPlayer, m_d.snapshotPlayer, m_d.frames,
                        m_d.dialogs, m_d.timeText, m_busy, m_gate});
    m_run = std::make_unique<ContinuousRun>(
        ContinuousRun::Deps{m_d.state, m_d.playlist, m_d.mainPlayer, m_d.snapshotPlayer, m_d.frames,
                            m_d.dialogs, m_d.keys, m_d.clipboard, m_busy, m_gate});
    m_chapter = std::make_unique<ChapterCommands>(ChapterCommands::Deps{
        m_d.state, m_d.mainPlayer, m_d.dialogs, m_d.timeText, m_d.clock, m_d.locale});

    connect(m_snapshots.get(), &Snapshots::currentTimeWritten, this, &SnapshotControls::showTime);
    connect(m_chapter.get(), &ChapterCommands::currentTimeWritten, this,
            &SnapshotControls::showTime);
    connect(m_snapshots.get(), &Snapshots::sizeDialogHideRequested, this, [this] {
        if (m_sizeDialog)
            m_sizeDialog->hide();
    });

    // A left press snaps at the main view's size at that moment, a right press takes a reduced
    // snapshot, and a middle press opens the size dialog.
    bindPresses(m_d.snapButton,
                {{Qt::LeftButton, [this] { m_snapshots->fullSize(m_d.mainView->size()); }},
                 {Qt::RightButton, [this] { m_snapshots->reduced(); }},
                 {Qt::MiddleButton, [this] { showSizeDialog(); }}});
    bindPresses(m_d.chapterButton, {{Qt::LeftButton, [this] { openContinuousDialog(); }},
                                    {Qt::RightButton, [this] { m_run->startChapter(); }}});
}

SnapshotControls::~SnapshotControls() = default;

void SnapshotControls::setWindows(ContinuousDialog* continuousDialog, ChapterPanel* chapterPanel,
                                  SnapshotSizeDialog* sizeDialog) {
    // The pointer check makes a repeated call with the same window do nothing, so its signals are
    // never connected twice.
    if (sizeDialog && sizeDialog != m_sizeDialog) {
        m_sizeDialog = sizeDialog;
        sizeDialog->setState(&m_d.state);
    }
    if (continuousDialog && continuousDialog != m_continuousDialog) {
        m_continuousDialog = continuousDialog;
        connect(continuousDialog, &ContinuousDialog::runRequested, m_run.get(),
                &ContinuousRun::startContinuous);
        // Cancelled while the run's entry loads: the run is abandoned.
        connect(continuousDialog, &QDialog::rejected, m_run.get(), &ContinuousRun::cancel);
        // The run goes on inside the dialog's modal state; the dialog is
        // closed once the run has ended.
        connect(m_run.get(), &ContinuousRun::finished, continuousDialog, [continuousDialog] {
            // A dialog already hidden, for instance after being rejected, is not accepted again.
            if (continuousDialog->isVisible())
                continuousDialog->accept();
        });
    }
    if (chapterPanel && chapterPanel != m_chapterPanel) {
        m_chapterPanel = chapterPanel;
        chapterPanel->setServices(&m_d.dialogs, m_d.locale);
        connect(m_run.get(), &ContinuousRun::timeListCleared, chapterPanel,
                &ChapterPanel::clearTimes);
        connect(m_run.get(), &ContinuousRun::chapterPicture, chapterPanel,
                &ChapterPanel::setPicture);
        connect(m_run.get(), &ContinuousRun::chapterPanelRequested, chapterPanel,
                &ChapterPanel::showPanel);
        // The jump uses the panel's own time lines for the clicked view number.
        connect(chapterPanel, &ChapterPanel::thumbnailClicked, this, [this](int viewNumber) {
            if (m_chapterPanel)
                m_chapter->jumpTo(viewNumber, m_chapterPanel->timeLines());
        });
        connect(chapterPanel, &ChapterPanel::saveRequested, this, [this] {
            if (m_chapterPanel)
                m_chapter->savePanel(m_chapterPanel->gridPicture());
        });
    }
}

void SnapshotControls::showTime(const QString& text, const QString& hint) {
    m_d.currentTimeBox->setText(text);
    m_d.currentTimeBox->setToolTip(hint);
}

void SnapshotControls::showSizeDialog() {
    if (!m_sizeDialog)
        return;
    m_sizeDialog->show();
    m_sizeDialog->raise();
}

void SnapshotControls::openContinuousDialog() {
    // Nothing opens while a snapshot command holds the gate. exec blocks here until the dialog
    // closes, and a run started from it goes on inside that modal loop.
    if (m_continuousDialog && !m_gate.held())
        m_continuousDialog->exec();
}

} // namespace velumo
