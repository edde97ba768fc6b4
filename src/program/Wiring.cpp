#include "app/HandOver.h"
#include "app/Resume.h"
#include "app/Session.h"
#include "forms/AboutWindow.h"
#include "forms/BusyState.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/FullScreen.h"
#include "forms/MainWindow.h"
#include "forms/PointerWatch.h"
#include "forms/SeekInput.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/VideoInput.h"
#include "forms/VideoMenu.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"
#include "forms/widgets/FullScreenStrip.h"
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
#include "program/Program.h"
#include "snapshots/ChapterCommands.h"
#include "snapshots/ContinuousRun.h"
#include "snapshots/Snapshots.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>

// The connections of the windows' controls, the features and the platform's
// services, made once everything is made.

namespace velumo {

void Program::wire(const ProgramServices& services) {
    wireCommands();
    wireTransport();
    wireVolume();
    wirePreviews();
    wireSnapshots();
    wireSession();
    wireDesktop(services);
    wireFullScreen(services);
    wireFilm(services);
}

// The playlist's buttons and list, and what the main player's loads show.
void Program::wireCommands() {
    MainWindow* window = m_mainWindow.get();
    const MainWindow::Controls c = window->controls();
    PlaylistCommands* commands = m_commands.get();
    QObject::connect(commands, &PlaylistCommands::loading, window, [this, window] {
        m_chapterPanel->imagePanel()->hide();
        // The busy picture until the file has loaded or failed.
        window->showBusyBar();
    });
    // A stalling source shows the busy picture until it plays on.
    QObject::connect(m_mainPlayer.get(), &IMediaPlayer::bufferingChanged, window,
                     [commands, window](bool buffering) {
                         if (buffering)
                             window->showBusyBar();
                         else if (!commands->loadPending())
                             window->endBusyBarAfterBuffering();
                     });
    QObject::connect(m_mainPlayer.get(), &IMediaPlayer::stateChanged, window,
                     [commands, window](MediaState state) {
                         if (state == MediaState::Unavailable && !commands->loadPending())
                             window->endBusyBarWhenUnavailable();
                     });
    // A load given up (the list cleared) ends the busy picture too.
    QObject::connect(commands, &PlaylistCommands::loadDropped, window,
                     [window] { window->setBarLength(0); });
    QObject::connect(commands, &PlaylistCommands::loadFailed, window,
                     [window](const QString& path, LoadError error) {
                         window->setBarLength(0);
                         QString text = namePart(path) + QStringLiteral(" を読み込めません");
                         if (error == LoadError::Certificate)
                             text += QStringLiteral(": 証明書を確認できません");
                         window->showFileName(text);
                     });
    // The file plays on (its sound, if any) without its picture.
    QObject::connect(m_mainPlayer.get(), &IMediaPlayer::pictureFailed, window, [this, window] {
        window->showFileName(namePart(m_mainPlayer->fileName()) +
                             QStringLiteral(" の映像を表示できません"));
    });
    QObject::connect(commands, &PlaylistCommands::fileStarted, window,
                     [this, window, c](const StartedFile& file) {
                         window->showStartedFile(file);
                         m_seekControl->stepChanged(c.stepBox->value());
                         m_volume->showLevel(file.volume);
                     });
    QObject::connect(commands, &PlaylistCommands::scrollHomeRequested, window,
                     &MainWindow::scrollListHome);
    // A subtitle file dropped on the window goes with the playing file;
    // everything else goes to the list.
    Tracks* tracks = m_tracks.get();
    QObject::connect(window, &MainWindow::filesDropped, commands,
                     [tracks, commands](const QStringList& entries) {
                         QStringList rest;
                         for (const QString& entry : entries)
                             if (!tracks->dropFile(entry))
                                 rest.append(entry);
                         if (!rest.isEmpty())
                             commands->dropFiles(rest);
                     });

    // Ctrl+V in the list adds what the clipboard names.
    QObject::connect(c.playlistView, &PlaylistView::pasteRequested, commands,
                     [commands] { commands->addPasted(QGuiApplication::clipboard()->text()); });
    // Which mouse button asks for which command.
    QObject::connect(c.playlistView, &PlaylistView::mousePressed, commands,
                     [commands](Qt::MouseButton b, int row, Qt::KeyboardModifiers mods) {
                         if (b == Qt::LeftButton)
                             commands->playEntry(row, mods.testFlag(Qt::ShiftModifier));
                         else if (b == Qt::RightButton)
                             commands->removeEntry(row);
                         else if (b == Qt::MiddleButton)
                             commands->clearList();
                     });
    PressButton* up = c.upButton;
    bindPresses(up, {{Qt::LeftButton, [up, commands] {
                          up->setChecked(!up->isChecked());
                          commands->moveUp();
                      }}});
    bindPresses(c.downButton, {{Qt::LeftButton, [commands] { commands->moveDown(); }}});
    bindPresses(c.nowButton, {{Qt::LeftButton, [commands] { commands->selectPlaying(); }}});
    AboutWindow* about = m_aboutWindow.get();
    bindPresses(c.openButton, {{Qt::LeftButton, [commands] { commands->openFile(); }},
                               {Qt::RightButton, [commands] { commands->addFolder(); }},
                               {Qt::MiddleButton, [about] {
                                    about->show();
                                    about->raise();
                                    about->activateWindow();
                                }}});
    bindPresses(c.playStopButton, {{Qt::LeftButton, [commands] { commands->togglePlay(); }},
                                   {Qt::MiddleButton, [commands] { commands->showFileInfo(); }}});
}

// The transport timer, the seek slider, the step box and the keys, wheel
// and presses that seek.
void Program::wireTransport() {
    MainWindow* window = m_mainWindow.get();
    const MainWindow::Controls c = window->controls();
    Transport* transport = m_transport.get();
    SeekControl* seek = m_seekControl.get();

    QObject::connect(&m_timers.transport, &QTimer::timeout, transport, &Transport::tick);
    QObject::connect(transport, &Transport::sliderFollowed, window, &MainWindow::setSliderValue);
    QObject::connect(transport, &Transport::barFollowed, window, &MainWindow::followBar);
    QObject::connect(transport, &Transport::currentTimeWritten, window,
                     &MainWindow::showCurrentTime);
    QObject::connect(transport, &Transport::titleDue, window, &MainWindow::keepTitle);

    // While the user holds the thumb the transport leaves the slider alone.
    SliderGate* gate = &m_sliderGate;
    QObject::connect(c.seekSlider, &QSlider::sliderPressed, window,
                     [gate] { gate->setHeld(true); });
    QObject::connect(c.seekSlider, &QSlider::sliderReleased, window,
                     [gate] { gate->setHeld(false); });

    QObject::connect(c.seekSlider, &QSlider::valueChanged, seek,
                     [window, seek](int) { seek->sliderChanged(window->sliderValue()); });
    QObject::connect(c.stepBox, &DropDownNumber::valueChanged, seek, &SeekControl::stepChanged);
    QObject::connect(&m_timers.step, &QTimer::timeout, seek, &SeekControl::stepTick);
    PlaylistCommands* commands = m_commands.get();
    m_seekInput = new SeekInput(
        {window, c.mediaPanel, c.seekSlider->parentWidget(), c.seekSlider, c.seekBar}, *seek,
        [commands] { commands->togglePlay(); }, window);
}

// The volume dial and the level bars.
void Program::wireVolume() {
    MainWindow* window = m_mainWindow.get();
    const MainWindow::Controls c = window->controls();
    VolumeControl* volume = m_volume.get();
    QObject::connect(c.volumeDial, &VolumeDial::pressed, volume, &VolumeControl::press);
    QObject::connect(c.volumeDial, &VolumeDial::moved, volume, &VolumeControl::move);
    QObject::connect(c.volumeDial, &VolumeDial::released, volume, &VolumeControl::release);
    QObject::connect(c.volumeDial, &VolumeDial::wheelTurned, volume, &VolumeControl::wheel);
    QObject::connect(volume, &VolumeControl::rotationChanged, c.volumeDial,
                     &VolumeDial::setRotation);
    QObject::connect(m_levels.get(), &LevelMeter::barsChanged, window, &MainWindow::showLevels);
    m_levels->start();
}

// The list-hover preview, the view button and the seek preview in the view
// window.
void Program::wirePreviews() {
    MainWindow* window = m_mainWindow.get();
    const MainWindow::Controls c = window->controls();
    ListPreview* listPreview = m_listPreview.get();
    PlaylistView* list = c.playlistView;
    auto* listWatch = new PointerWatch(list, list->viewport());
    QObject::connect(listWatch, &PointerWatch::entered, listPreview, &ListPreview::enter);
    QObject::connect(listWatch, &PointerWatch::left, listPreview, &ListPreview::leave);
    QObject::connect(
        listWatch, &PointerWatch::moved, listPreview, [this, list, listPreview](QPointF at) {
            const QModelIndex index = list->indexAt(at.toPoint());
            listPreview->moveOver(index.isValid() ? std::optional(m_playlist.at(index.row()))
                                                  : std::nullopt);
        });
    QObject::connect(listPreview, &ListPreview::nameShown, window, &MainWindow::showPreviewName);
    QObject::connect(listPreview, &ListPreview::timeShown, window, &MainWindow::showPreviewTime);
    ViewWindow* viewWindow = m_viewWindow.get();
    bindPresses(c.viewButton, {{Qt::LeftButton, [viewWindow] {
                                    viewWindow->move(viewWindowPosition(QCursor::pos()));
                                    viewWindow->show();
                                }}});

    SeekPreview* preview = m_seekPreview.get();
    QProgressBar* bar = c.seekBar;
    auto* barWatch = new PointerWatch(bar);
    QObject::connect(barWatch, &PointerWatch::entered, preview, [this, preview] {
        const int selected = m_playlist.selectedIndex();
        preview->enter(selected >= 0 ? std::optional(m_playlist.at(selected)) : std::nullopt);
    });
    QObject::connect(barWatch, &PointerWatch::moved, preview, [window, bar, preview](QPointF at) {
        preview->moveOver(window->sliderMaximum(), at.x(), bar->width());
    });
    QObject::connect(barWatch, &PointerWatch::left, preview, &SeekPreview::leave);
    QObject::connect(preview, &SeekPreview::nameShown, window, &MainWindow::showPreviewName);
    QObject::connect(preview, &SeekPreview::timeShown, window, &MainWindow::showPreviewTime);
    QObject::connect(preview, &SeekPreview::captionShown, viewWindow, &QWidget::setWindowTitle);
}

void Program::showSnapshotTime(const QString& text, const QString& hint) {
    QLineEdit* box = m_mainWindow->controls().currentTimeBox;
    box->setText(text);
    box->setToolTip(hint);
}

// The Snap and Chapt buttons, the continuous-snapshot dialog, the chapter
// panel and the reduced-size dialog.
void Program::wireSnapshots() {
    const MainWindow::Controls c = m_mainWindow->controls();
    Snapshots* snapshots = m_snapshots.get();
    ContinuousRun* run = m_run.get();
    ChapterCommands* chapter = m_chapter.get();
    const auto showTime = [this](const QString& text, const QString& hint) {
        showSnapshotTime(text, hint);
    };
    QObject::connect(snapshots, &Snapshots::currentTimeWritten, m_mainWindow.get(), showTime);
    QObject::connect(chapter, &ChapterCommands::currentTimeWritten, m_mainWindow.get(), showTime);
    SnapshotSizeDialog* sizeDialog = m_sizeDialog.get();
    QObject::connect(snapshots, &Snapshots::sizeDialogHideRequested, sizeDialog, &QWidget::hide);
    // Every picture the snapshot player takes (snapshots, runs, the chapter
    // panel) shows the subtitle the main view shows. Made before any command
    // waits on the player's loaded(), so the choice is made before its seek.
    QObject::connect(m_snapshotPlayer.get(), &IMediaPlayer::loaded, m_snapshotPlayer.get(),
                     [this] { mirrorSubtitle(*m_mainPlayer, *m_snapshotPlayer); });

    QWidget* mainView = c.mainView;
    bindPresses(c.snapButton,
                {{Qt::LeftButton, [snapshots, mainView] { snapshots->fullSize(mainView->size()); }},
                 {Qt::RightButton, [snapshots] { snapshots->reduced(); }},
                 {Qt::MiddleButton, [sizeDialog] {
                      sizeDialog->show();
                      sizeDialog->raise();
                  }}});
    ContinuousDialog* continuousDialog = m_continuousDialog.get();
    CommandGate* gate = &m_gate;
    bindPresses(c.chapterButton, {{Qt::LeftButton,
                                   [continuousDialog, gate] {
                                       if (!gate->held())
                                           continuousDialog->exec();
                                   }},
                                  {Qt::RightButton, [run] { run->startChapter(); }}});

    QObject::connect(continuousDialog, &ContinuousDialog::runRequested, run,
                     &ContinuousRun::startContinuous);
    // Cancelled while the run's entry loads: the run is abandoned.
    QObject::connect(continuousDialog, &QDialog::rejected, run, &ContinuousRun::cancel);
    // The run goes on inside the dialog's modal state; the dialog is closed
    // once the run has ended.
    QObject::connect(run, &ContinuousRun::finished, continuousDialog, [continuousDialog] {
        if (continuousDialog->isVisible())
            continuousDialog->accept();
    });

    ChapterPanel* panel = m_chapterPanel.get();
    QObject::connect(run, &ContinuousRun::timeListCleared, panel, &ChapterPanel::clearTimes);
    QObject::connect(run, &ContinuousRun::chapterPicture, panel, &ChapterPanel::setPicture);
    QObject::connect(run, &ContinuousRun::chapterPanelRequested, panel, &ChapterPanel::showPanel);
    QObject::connect(
        panel, &ChapterPanel::thumbnailClicked, chapter,
        [chapter, panel](int viewNumber) { chapter->jumpTo(viewNumber, panel->timeLines()); });
    QObject::connect(panel, &ChapterPanel::saveRequested, chapter,
                     [chapter, panel] { chapter->savePanel(panel->gridPicture()); });

    // The desktop's requests that would move the main player wait while a
    // snapshot command runs.
    if (m_mediaControls)
        QObject::connect(&m_gate, &CommandGate::heldChanged, m_mediaControls.get(),
                         &MediaControls::setHeld);
    // A close of the main window during a run (the user, a later start, the
    // desktop) waits for the run: it ends after the picture in progress.
    MainWindow* window = m_mainWindow.get();
    QObject::connect(m_busy.get(), &BusyState::closeHeld, run, [window, run](QWidget* closing) {
        if (closing && closing == window)
            run->endAfterPicture();
    });
}

// The session's life: read at the first show, written at a close.
void Program::wireSession() {
    QObject::connect(m_mainWindow.get(), &MainWindow::firstShown, m_session.get(), &Session::start);
    if (m_handOver)
        QObject::connect(m_session.get(), &Session::closed, m_handOver.get(),
                         &HandOverQueue::windowClosed);
}

// Later starts and the desktop's player controls raise the main window and
// close it as the user would.
void Program::wireDesktop(const ProgramServices& services) {
    MainWindow* window = m_mainWindow.get();
    IWindowSystem* windowSystem = &m_windowSystem;
    const auto raiseWindow = [windowSystem, window] { windowSystem->bringToFront(window); };
    const auto closeWindow = [this] { requestClose(); };
    if (IInstanceServer* server = services.instanceServer) {
        QObject::connect(server, &IInstanceServer::closeRequested, window, closeWindow);
        QObject::connect(server, &IInstanceServer::raiseRequested, window, raiseWindow);
    }
    if (IDesktopControls* desktop = services.desktopControls) {
        QObject::connect(desktop, &IDesktopControls::quitRequested, window, closeWindow);
        QObject::connect(desktop, &IDesktopControls::raiseRequested, window, raiseWindow);
    }
}

// Full screen, its bottom strip and the video's menu. The strip shows the
// seek slider, the time boxes and Ply/Stp and works through them.
void Program::wireFullScreen(const ProgramServices& services) {
    MainWindow* window = m_mainWindow.get();
    const MainWindow::Controls c = window->controls();
    auto* strip = new FullScreenStrip(c.mediaPanel);
    m_fullScreen = new FullScreen(
        {window, c.splitter, {c.filePanel, c.controlStrip}, c.mediaPanel, strip}, window);
    auto* input = new VideoInput(window, c.mainView, window);
    m_videoInput = input;
    m_strip = strip;
    m_videoMenu = new VideoMenu(window);
    FullScreen* full = m_fullScreen;
    VideoMenu* menu = m_videoMenu;
    // After the key or click has been delivered: the change of the window's
    // state must not come while its input event is still on its way.
    QObject::connect(input, &VideoInput::fullScreenToggled, full, &FullScreen::toggle,
                     Qt::QueuedConnection);
    QObject::connect(menu, &VideoMenu::fullScreenToggled, full, &FullScreen::toggle);
    QObject::connect(input, &VideoInput::menuRequested, window,
                     [window, menu](QPoint at) { menu->popup(window, at); });
    m_seekInput->setEscape([full] {
        if (!full->isActive())
            return false;
        full->setActive(false);
        return true;
    });

    strip->setRange(c.seekSlider->maximum());
    QObject::connect(c.seekSlider, &QSlider::rangeChanged, strip,
                     [strip](int, int maximum) { strip->setRange(maximum); });
    QObject::connect(c.seekSlider, &QSlider::valueChanged, strip, &FullScreenStrip::setPosition);
    QObject::connect(strip, &FullScreenStrip::positionChosen, c.seekSlider, &QSlider::setValue);
    QObject::connect(c.currentTimeBox, &QLineEdit::textChanged, strip,
                     &FullScreenStrip::setCurrentTime);
    QObject::connect(c.durationBox, &QLineEdit::textChanged, strip, &FullScreenStrip::setLength);
    QObject::connect(strip, &FullScreenStrip::playPressed, m_commands.get(),
                     &PlaylistCommands::togglePlay);

    if (IDesktopControls* desktop = services.desktopControls) {
        QObject::connect(desktop, &IDesktopControls::fullScreenRequested, full,
                         &FullScreen::setActive);
        QObject::connect(full, &FullScreen::activeChanged, desktop,
                         &IDesktopControls::publishFullScreen);
    }
}

// Subtitles, audio tracks, speed, frame steps and resuming: the video's
// menu, the film keys, the speed beside the time and the file-name label's
// note of a resumed file. (Drops of subtitle files: wireCommands().)
void Program::wireFilm(const ProgramServices& services) {
    MainWindow* window = m_mainWindow.get();
    IMediaPlayer* player = m_mainPlayer.get();
    Tracks* tracks = m_tracks.get();
    PlaybackSpeed* speed = m_speed.get();
    Resume* resume = m_resume.get();
    FullScreen* full = m_fullScreen;
    VideoMenu* menu = m_videoMenu;

    // The menu's lists as last shown; its choices name their places.
    auto subtitles = std::make_shared<QList<TrackChoice>>();
    auto audio = std::make_shared<QList<TrackChoice>>();
    menu->setStateSource([=] {
        VideoMenu::State state;
        state.fullScreen = full->isActive();
        *subtitles = tracks->subtitleChoices();
        *audio = tracks->audioChoices();
        if (!subtitles->isEmpty()) {
            // The first choice is オフ, which the menu adds itself.
            state.subtitlesOff = subtitles->first().selected;
            subtitles->removeFirst();
            QList<MenuChoice> choices;
            for (qsizetype i = 0; i < subtitles->size(); ++i)
                choices.append(
                    {subtitles->at(i).label, static_cast<int>(i), subtitles->at(i).selected});
            state.subtitles = choices;
        }
        if (!audio->isEmpty()) {
            QList<MenuChoice> choices;
            for (qsizetype i = 0; i < audio->size(); ++i)
                choices.append({audio->at(i).label, static_cast<int>(i), audio->at(i).selected});
            state.audio = choices;
        }
        state.speed = speed->value();
        state.resume = resume->enabled();
        state.canRestart = player->state() != MediaState::Unavailable && player->duration() > 0;
        return state;
    });
    QObject::connect(menu, &VideoMenu::subtitleChosen, tracks, [tracks, subtitles](int index) {
        if (index >= 0 && index < subtitles->size())
            tracks->chooseSubtitle(subtitles->at(index));
    });
    QObject::connect(menu, &VideoMenu::subtitlesOffChosen, tracks,
                     [tracks] { tracks->chooseSubtitle(TrackChoice{}); });
    QObject::connect(menu, &VideoMenu::subtitleFileRequested, tracks, &Tracks::loadFromDialog);
    QObject::connect(menu, &VideoMenu::audioChosen, tracks, [tracks, audio](int index) {
        if (index >= 0 && index < audio->size())
            tracks->chooseAudio(audio->at(index));
    });
    QObject::connect(menu, &VideoMenu::speedChosen, speed, &PlaybackSpeed::set);
    QObject::connect(menu, &VideoMenu::resumeSwitched, resume, &Resume::setEnabled);
    QObject::connect(menu, &VideoMenu::restartRequested, resume, &Resume::startOver);
    QObject::connect(tracks, &Tracks::subtitleFailed, window, &MainWindow::showFileName);

    PlaylistCommands* commands = m_commands.get();

    // Speed: the keys, the label beside the time and the desktop's Rate.
    VideoInput* input = m_videoInput;
    QObject::connect(input, &VideoInput::fasterRequested, speed, &PlaybackSpeed::faster);
    QObject::connect(input, &VideoInput::slowerRequested, speed, &PlaybackSpeed::slower);
    QObject::connect(input, &VideoInput::normalSpeedRequested, speed, &PlaybackSpeed::reset);
    FullScreenStrip* strip = m_strip;
    QObject::connect(speed, &PlaybackSpeed::changed, window,
                     [window, strip](double, const QString& label) {
                         window->showSpeed(label);
                         strip->setSpeedText(label);
                     });
    if (IDesktopControls* desktop = services.desktopControls)
        bindDesktopRate(*speed, *desktop);

    // Frame steps stop playback as Ply/Stp does (the transport rests), and
    // the slider, the bar and the time box show the frame's time.
    FrameStep* frames = m_frameStep.get();
    QObject::connect(input, &VideoInput::nextFrameRequested, frames, [commands, frames] {
        commands->stop();
        frames->next();
    });
    QObject::connect(input, &VideoInput::previousFrameRequested, frames, [commands, frames] {
        commands->stop();
        frames->previous();
    });
    SliderGate* gate = &m_sliderGate;
    TimeText* timeText = m_timeText.get();
    QObject::connect(
        frames, &FrameStep::stepped, window, [window, gate, timeText](MediaTime position) {
            const double seconds =
                static_cast<double>(position) / static_cast<double>(kUnitsPerSecond);
            {
                const SliderGate::Guard guard = gate->guard();
                window->setSliderValue(seconds);
            }
            window->followBar(seconds);
            window->showCurrentTime(timeText->write(position), timeText->remainingHint(position));
        });

    // A resumed file: the label says from where for a while, after what the
    // start itself shows there.
    auto* note = new QTimer(window);
    note->setSingleShot(true);
    note->setInterval(kResumeNoteMs);
    auto name = std::make_shared<QString>();
    QObject::connect(
        resume, &Resume::resumed, window,
        [window, note, name](MediaTime, const QString& text) {
            if (!note->isActive())
                *name = window->fileNameText();
            window->showFileName(text);
            note->start();
        },
        Qt::QueuedConnection);
    QObject::connect(note, &QTimer::timeout, window,
                     [window, name] { window->showFileName(*name); });
    // Another start before the note is over names its own file.
    QObject::connect(commands, &PlaylistCommands::loading, note, &QTimer::stop);
}

} // namespace velumo
