/*
 * Builds the whole program from the platform's services: four players from the backend, the shared
 * playback context, each feature with the objects it works with, then the windows, and last
 * wire(services). Features share state through references: the playlist, the main player and its
 * TimeText go through m_context, the timers through m_timers, and snapshots and chapters read the
 * playing file of the playlist commands. Callbacks handed to the features capture this and reach
 * the windows only when called, so they can be built before the windows exist. requestClose()
 * answers a hand-over's close request, and terminate() saves once and reports through its
 * callback.
 */
#include "program/Program.h"

#include "app/HandOver.h"
#include "app/Resume.h"
#include "app/ResumePositions.h"
#include "app/Session.h"
#include "app/SessionStore.h"
#include "forms/AboutWindow.h"
#include "forms/BusyState.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/FullScreen.h"
#include "forms/MainWindow.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/ViewWindow.h"
#include "forms/widgets/DropDownNumber.h"
#include "playback/FrameStep.h"
#include "playback/LevelMeter.h"
#include "playback/MediaControls.h"
#include "playback/PlaybackSpeed.h"
#include "playback/PlaylistCommands.h"
#include "playback/Previews.h"
#include "playback/SeekControl.h"
#include "playback/TimeText.h"
#include "playback/Tracks.h"
#include "playback/Transport.h"
#include "playback/VolumeControl.h"
#include "snapshots/ChapterCommands.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/Snapshots.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velumo {

// m_timeText reads the main player, and m_context refers to the playlist, the main player,
// m_timeText and the dialogs, so every feature built on m_context below sees the same objects.
Program::Program(const ProgramServices& services)
    : m_mainPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main)),
      m_previewPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_pre"), PlayerProfile::Preview)),
      m_snapshotPlayer(services.backend.createPlayer(QStringLiteral("MediaPlayer_snap"),
                                                     PlayerProfile::Snapshot)),
      m_subPlayer(services.backend.createPlayer(QStringLiteral("MediaPlayer_sub"),
                                                PlayerProfile::ViewWindow)),
      m_timeText(std::make_unique<TimeText>(*m_mainPlayer)), m_context{m_playlist, *m_mainPlayer,
                                                                       *m_timeText,
                                                                       services.dialogs},
      m_windowSystem(services.windowSystem) {
    // The features, each with everything it works with.
    m_sessionStore =
        std::make_unique<SessionStore>(services.files, services.locale, services.dialogs);
    // The busy state is given all of the program's timers.
    m_busy = std::make_unique<BusyState>(m_timers.all());
    m_volume = std::make_unique<VolumeControl>(*m_mainPlayer);
    // The playlist commands and the transport are given the same transport timer.
    m_commands = std::make_unique<PlaylistCommands>(
        PlaylistCommands::Deps{m_context, *m_volume, m_timers.transport, m_timers.seekPreview});
    m_transport = std::make_unique<Transport>(
        Transport::Deps{m_context, *m_commands, m_timers.transport, m_sliderGate});
    m_listPreview = std::make_unique<ListPreview>(
        ListPreview::Deps{*m_previewPlayer, *m_timeText, m_timers.preview});
    m_levels = std::make_unique<LevelMeter>(services.audioMeter, m_timers.meter);
    // Snapshots, the continuous run and the chapter commands all read this one PlayingFile, owned
    // by the playlist commands.
    const PlayingFile& playing = m_commands->playing();
    const SnapshotContext snapshot{
        m_context, playing, m_snapshotSize, *m_snapshotPlayer, services.frameSource,
        *m_busy,   m_gate};
    m_snapshots = std::make_unique<Snapshots>(snapshot);
    m_run = std::make_unique<ContinuousRun>(
        ContinuousRun::Deps{snapshot, services.keyState, services.clipboard});
    m_chapter = std::make_unique<ChapterCommands>(
        ChapterCommands::Deps{m_context, playing, services.clock, services.locale});
    // Without the desktop's player controls, m_mediaControls stays empty.
    if (services.desktopControls)
        m_mediaControls = std::make_unique<MediaControls>(MediaControls::Deps{
            m_context, *m_commands, *m_transport, *m_volume, *services.desktopControls});
    // The seek slider is the main window's, made below; it is reached only
    // once everything is made.
    m_seekControl = std::make_unique<SeekControl>(SeekControl::Deps{
        *m_mainPlayer, m_timers.step,
        SeekControl::Slider{[this] { return m_mainWindow->sliderValue(); },
                            [this] { return m_mainWindow->sliderMaximum(); },
                            [this](double seconds) { m_mainWindow->setSliderValue(seconds); }},
        m_sliderGate});
    // The view window is made later, so this check tests it for null before asking whether it is
    // visible.
    m_seekPreview = std::make_unique<SeekPreview>(
        SeekPreview::Deps{*m_subPlayer, *m_timeText, m_timers.seekPreview,
                          [this] { return m_viewWindow && m_viewWindow->isVisible(); }});
    m_positions = std::make_unique<ResumePositions>(resumePath(services.files));
    m_resume = std::make_unique<Resume>(m_context, *m_positions);
    m_tracks = std::make_unique<Tracks>(m_context);
    m_speed = std::make_unique<PlaybackSpeed>(m_context);
    m_frameStep = std::make_unique<FrameStep>(m_context);
    m_session = std::make_unique<Session>(
        Session::Parts{*m_sessionStore, m_playlist, *m_commands, *m_volume, *m_seekControl,
                       m_snapshotSize, services.dialogs, m_timers, services.commandLineFile,
                       m_resume.get(), m_positions.get()},
        SessionWindow{[this](const StoredSettings& stored) { m_mainWindow->placeStored(stored); },
                      [this] {
                          // Full screen is no place to keep: the bounds
                          // from before it are.
                          if (m_fullScreen && m_fullScreen->isActive())
                              return m_fullScreen->normalOuterBounds();
                          return m_mainWindow->outerBounds();
                      },
                      [this](int seconds) { m_mainWindow->controls().stepBox->setValue(seconds); },
                      [this] { m_viewWindow->hide(); }});
    // Hand-over from later starts exists only with an instance server. The queue inserts paths
    // into the playlist at the index it chooses, and its close request goes through
    // requestClose().
    if (services.instanceServer)
        m_handOver = std::make_unique<HandOverQueue>(
            *services.instanceServer,
            HandOverHooks{
                [this] { return m_playlist.count(); },
                [this](int index, const QString& path) { m_playlist.insert(index, path); },
                [this] { return requestClose(); },
            });
    // The open filter is built once, here, from the types registered so far.
    m_mediaTypes.add({QStringLiteral(".mp4"), QStringLiteral("mp4 Files")});
    m_commands->setOpenFilter(m_mediaTypes.filterString());

    // The windows.
    m_mainWindow = std::make_unique<MainWindow>(
        MainWindowViews{services.backend, *m_mainPlayer, *m_previewPlayer, *m_snapshotPlayer,
                        m_playlist},
        services.windowSystem, [this] { return m_session->mayClose(); });
    m_viewWindow = std::make_unique<ViewWindow>(services.backend, *m_subPlayer);
    m_aboutWindow = std::make_unique<AboutWindow>();
    m_continuousDialog = std::make_unique<ContinuousDialog>();
    m_chapterPanel = std::make_unique<ChapterPanel>(&services.dialogs, services.locale);
    m_sizeDialog = std::make_unique<SnapshotSizeDialog>(m_snapshotSize);

    // Wiring runs last, once every feature and window exists.
    wire(services);
}

Program::~Program() = default;

// Returns true when the main window is hidden afterwards.
bool Program::requestClose() {
    MainWindow& window = *m_mainWindow;
    // If the session is already asking to close, the window is not closed a second time.
    if (!m_session->isAskingToClose())
        window.close();
    // A window still open while the busy state is held gets a local event loop. It ends at the
    // session's closed() or after kHeldCloseWaitMs, whichever comes first, and the window's
    // visibility is read after that.
    if (window.isVisible() && m_busy->held()) {
        QEventLoop wait;
        QObject::connect(m_session.get(), &Session::closed, &wait, &QEventLoop::quit);
        QTimer::singleShot(kHeldCloseWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return !window.isVisible();
}

void Program::terminate(std::function<void(bool saved)> done) {
    // A second call is ignored, so only the first caller's done can ever run.
    if (m_terminating)
        return;
    m_terminating = true;
    // The continuous run is told to end before the save is scheduled.
    m_run->endAfterPicture();
    // Saves once, when the run has ended or the wait is over, whichever
    // comes first.
    auto saved = std::make_shared<bool>(false);
    // finish is copied into up to two handlers. The shared flag lets only the first call save and
    // call done, passing true when save() returns an empty result.
    const auto finish = [this, saved, done = std::move(done)] {
        if (*saved)
            return;
        *saved = true;
        done(m_session->save().isEmpty());
    };
    // With no run going, the save is still queued rather than done at once, so done always runs
    // from the event loop.
    if (!m_run->running()) {
        QTimer::singleShot(0, m_mainWindow.get(), finish);
        return;
    }
    // The queued connection makes the save run only after finished() has been delivered. The
    // single shot is the fallback when the run has not finished within kRunEndWaitMs.
    QObject::connect(m_run.get(), &ContinuousRun::finished, m_mainWindow.get(), finish,
                     Qt::QueuedConnection);
    QTimer::singleShot(kRunEndWaitMs, m_mainWindow.get(), finish);
}

} // namespace velumo
