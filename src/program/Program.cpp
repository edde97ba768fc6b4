#include "program/Program.h"

#include "app/SessionStore.h"
#include "forms/AboutWindow.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/FullScreen.h"
#include "forms/MainWindow.h"
#include "forms/SnapshotControls.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/ViewWindow.h"
#include "playback/MediaControls.h"
#include "playback/PlaylistCommands.h"
#include "playback/Previews.h"
#include "playback/SeekControl.h"
#include "playback/TimeText.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace velumo {

Program::Program(const ProgramServices& services)
    : m_mainPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main)),
      m_previewPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_pre"), PlayerProfile::Preview)),
      m_snapshotPlayer(services.backend.createPlayer(QStringLiteral("MediaPlayer_snap"),
                                                     PlayerProfile::Snapshot)),
      m_subPlayer(services.backend.createPlayer(QStringLiteral("MediaPlayer_sub"),
                                                PlayerProfile::ViewWindow)) {
    makeFeatures(services);
    makeWindows(services);
}

Program::~Program() = default;

void Program::makeFeatures(const ProgramServices& services) {
    m_session = std::make_unique<SessionStore>(services.files, services.locale, services.dialogs);
    m_timeText = std::make_unique<TimeText>(*m_mainPlayer);
    m_commands = std::make_unique<PlaylistCommands>(
        PlaylistCommands::Deps{m_playlist, m_state, *m_mainPlayer, services.dialogs, *m_timeText,
                               m_timers.transport, m_timers.seekPreview});
    m_transport = std::make_unique<Transport>(Transport::Deps{
        m_playlist, m_state, *m_mainPlayer, *m_commands, *m_timeText, m_timers.transport});
    m_volume = std::make_unique<VolumeControl>(m_state, *m_mainPlayer);
    m_listPreview = std::make_unique<ListPreview>(
        ListPreview::Deps{m_state, *m_previewPlayer, *m_timeText, m_timers.preview});
    if (services.desktopControls)
        m_mediaControls = std::make_unique<MediaControls>(
            MediaControls::Deps{m_playlist, m_state, *m_mainPlayer, *m_commands, *m_transport,
                                *m_volume, *services.desktopControls});
    m_mediaTypes.add({QStringLiteral(".mp4"), QStringLiteral("mp4 Files"), MediaKind::Video});
    m_commands->setOpenFilter(m_mediaTypes.filterString());
}

void Program::makeWindows(const ProgramServices& services) {
    m_mainWindow = std::make_unique<MainWindow>(MainWindowParts{
        services.backend, services.dialogs, m_state, m_playlist, *m_mainPlayer, *m_previewPlayer,
        *m_snapshotPlayer, m_timers, *m_commands, *m_transport, *m_volume, *m_listPreview,
        *m_session, services.audioMeter, services.commandLineFile});
    m_viewWindow = std::make_unique<ViewWindow>(services.backend, *m_subPlayer);
    m_aboutWindow = std::make_unique<AboutWindow>();
    m_continuousDialog = std::make_unique<ContinuousDialog>();
    m_chapterPanel = std::make_unique<ChapterPanel>();
    m_sizeDialog = std::make_unique<SnapshotSizeDialog>();

    // The parts that work on the main window's controls.
    m_seekControl = std::make_unique<SeekControl>(
        SeekControl::Deps{m_state, *m_mainPlayer, m_timers.step, m_mainWindow->seekSliderAccess()});
    const QPointer<ViewWindow> viewWindow = m_viewWindow.get();
    m_seekPreview = std::make_unique<SeekPreview>(
        SeekPreview::Deps{*m_subPlayer, *m_timeText, m_timers.seekPreview,
                          [viewWindow] { return viewWindow && viewWindow->isVisible(); }});
    const MainWindow::SnapshotWidgets widgets = m_mainWindow->snapshotWidgets();
    m_snapshotControls = std::make_unique<SnapshotControls>(SnapshotControls::Deps{
        m_state, m_playlist, *m_mainPlayer, *m_snapshotPlayer, services.frameSource,
        services.dialogs, *m_timeText, services.clock, services.keyState, services.clipboard,
        services.locale, m_timers.all(), widgets.snapButton, widgets.chapterButton,
        widgets.mainView, widgets.currentTimeBox});

    // The desktop's requests that would move the main player wait while a
    // snapshot command runs.
    if (m_mediaControls)
        QObject::connect(&m_snapshotControls->gate(), &CommandGate::heldChanged,
                         m_mediaControls.get(), &MediaControls::setHeld);

    m_mainWindow->connectParts(MainWindowLinks{*m_seekControl, *m_seekPreview, *m_viewWindow,
                                               *m_aboutWindow, *m_chapterPanel});
    m_snapshotControls->setWindows(m_continuousDialog.get(), m_chapterPanel.get(),
                                   m_sizeDialog.get());
    if (services.desktopControls) {
        FullScreen* full = &m_mainWindow->fullScreen();
        QObject::connect(services.desktopControls, &IDesktopControls::fullScreenRequested, full,
                         &FullScreen::setActive);
        QObject::connect(full, &FullScreen::activeChanged, services.desktopControls,
                         &IDesktopControls::publishFullScreen);
    }
    // A close of the main window during a run (the user, a later start, the
    // desktop) waits for the run: it ends after the picture in progress.
    const QPointer<MainWindow> mainWindow = m_mainWindow.get();
    QObject::connect(&m_snapshotControls->busy(), &BusyState::closeHeld, m_snapshotControls.get(),
                     [this, mainWindow](QWidget* window) {
                         if (window && window == mainWindow)
                             m_snapshotControls->run().endAfterPicture();
                     });
}

void Program::terminate(std::function<void(bool saved)> done) {
    if (m_terminating)
        return;
    m_terminating = true;
    ContinuousRun& run = m_snapshotControls->run();
    run.endAfterPicture();
    // Saves once, when the run has ended or the wait is over, whichever
    // comes first.
    auto saved = std::make_shared<bool>(false);
    const auto finish = [this, saved, done = std::move(done)] {
        if (*saved)
            return;
        *saved = true;
        done(m_mainWindow->saveSession().isEmpty());
    };
    if (!run.running()) {
        QTimer::singleShot(0, m_mainWindow.get(), finish);
        return;
    }
    QObject::connect(&run, &ContinuousRun::finished, m_mainWindow.get(), finish,
                     Qt::QueuedConnection);
    QTimer::singleShot(kRunEndWaitMs, m_mainWindow.get(), finish);
}

} // namespace velumo
