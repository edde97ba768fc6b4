#include "app/HandOver.h"
#include "app/Session.h"
#include "forms/AboutWindow.h"
#include "forms/BusyState.h"
#include "forms/ChapterPanel.h"
#include "forms/ContinuousDialog.h"
#include "forms/MainWindow.h"
#include "forms/PointerWatch.h"
#include "forms/SeekInput.h"
#include "forms/SnapshotSizeDialog.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"
#include "playback/LevelMeter.h"
#include "playback/MediaControls.h"
#include "playback/PlaylistCommands.h"
#include "playback/Previews.h"
#include "playback/SeekControl.h"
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
    QObject::connect(window, &MainWindow::filesDropped, commands, &PlaylistCommands::dropFiles);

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

} // namespace velumo
