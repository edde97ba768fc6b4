#include "forms/MainWindow.h"

#include "forms/AboutWindow.h"
#include "forms/ChapterPanel.h"
#include "forms/FullScreen.h"
#include "forms/PointerWatch.h"
#include "forms/SeekInput.h"
#include "forms/Theme.h"
#include "forms/VideoInput.h"
#include "forms/VideoMenu.h"
#include "forms/ViewWindow.h"
#include "forms/Widgets.h"
#include "forms/WindowHelpers.h"
#include "forms/widgets/DropDownNumber.h"
#include "forms/widgets/FullScreenStrip.h"
#include "forms/widgets/GlowEffect.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/files/PathBytes.h"

#include <QAbstractAnimation>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace velumo {

const QString MainWindow::kTitle = QStringLiteral(
    "Velumo "
    "★メインディスプレイで動かしてください、スナップショット等撮影時は画面を表示したままにしてお"
    "いてください");

namespace {

// Writes a line edit's text and hint only when they change, so that a
// tick that finds nothing new repaints nothing.
void writeBox(QLineEdit* box, const QString& text, const QString& hint) {
    if (box->text() != text)
        box->setText(text);
    if (box->toolTip() != hint)
        box->setToolTip(hint);
}

} // namespace

MainWindow::MainWindow(const MainWindowParts& parts, QWidget* parent)
    : QWidget(parent), m_parts(parts) {
    setObjectName(QStringLiteral("FormKaspo1"));
    buildLayout();
}

MainWindow::~MainWindow() {
    // The views render the players' pictures: let them go first.
    delete mainView;
    delete previewView;
    delete snapshotView;
}

MainWindow::SnapshotWidgets MainWindow::snapshotWidgets() const {
    return {snapButton, chapterButton, mainView, currentTimeBox};
}

void MainWindow::connectParts(const MainWindowLinks& links) {
    m_viewWindow = &links.viewWindow;
    m_aboutWindow = &links.aboutWindow;
    m_chapterPanel = &links.chapterPanel;
    m_seekControl = &links.seek;
    wireCommands();
    wireTransport(links.seek);
    wireVolume();
    wireListPreview();
    // The list scrolls to a new selection, except to one made in place.
    playlistView->setAutoScroll(false);
    connect(m_parts.playlist.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_parts.playlist.selectingInPlace())
                    playlistView->scrollTo(current);
            });
    setUp();
    wireSeekPreview(links.seekPreview, links.viewWindow);
    wireFullScreen();
}

// Full screen, its bottom strip and the video's menu. The strip shows the
// seek slider, the time boxes and Ply/Stp and works through them.
void MainWindow::wireFullScreen() {
    m_fullScreenStrip = new FullScreenStrip(mediaPanel);
    m_fullScreen = new FullScreen(
        {this, splitter, {filePanel, controlStrip}, mediaPanel, m_fullScreenStrip}, this);
    m_videoInput = new VideoInput(this, mainView, this);
    m_videoMenu = new VideoMenu(this);
    FullScreen* full = m_fullScreen;
    // After the key or click has been delivered: the change of the window's
    // state must not come while its input event is still on its way.
    connect(m_videoInput, &VideoInput::fullScreenToggled, full, &FullScreen::toggle,
            Qt::QueuedConnection);
    connect(m_videoMenu, &VideoMenu::fullScreenToggled, full, &FullScreen::toggle);
    connect(m_videoInput, &VideoInput::menuRequested, this,
            [this](QPoint at) { m_videoMenu->popup(this, at); });
    m_videoMenu->setStateSource([full] {
        VideoMenu::State state;
        state.fullScreen = full->isActive();
        return state;
    });
    m_seekInput->setEscape([full] {
        if (!full->isActive())
            return false;
        full->setActive(false);
        return true;
    });

    FullScreenStrip* strip = m_fullScreenStrip;
    strip->setRange(seekSlider->maximum());
    connect(seekSlider, &QSlider::rangeChanged, strip,
            [strip](int, int maximum) { strip->setRange(maximum); });
    connect(seekSlider, &QSlider::valueChanged, strip, &FullScreenStrip::setPosition);
    connect(strip, &FullScreenStrip::positionChosen, seekSlider, &QSlider::setValue);
    connect(currentTimeBox, &QLineEdit::textChanged, strip, &FullScreenStrip::setCurrentTime);
    connect(durationBox, &QLineEdit::textChanged, strip, &FullScreenStrip::setLength);
    connect(strip, &FullScreenStrip::playPressed, &m_parts.commands, &PlaylistCommands::togglePlay);
}

void MainWindow::wireCommands() {
    PlaylistCommands* commands = &m_parts.commands;
    connect(commands, &PlaylistCommands::loading, this, [this] {
        if (m_chapterPanel)
            m_chapterPanel->imagePanel()->hide();
        // The busy picture until the file has loaded or failed.
        seekBar->setRange(0, 0);
    });
    // A stalling source shows the busy picture until it plays on.
    connect(&m_parts.mainPlayer, &IMediaPlayer::bufferingChanged, this, [this](bool buffering) {
        if (buffering)
            seekBar->setRange(0, 0);
        else if (!m_parts.commands.loadPending())
            setBarLength(seekSlider->maximum());
    });
    connect(&m_parts.mainPlayer, &IMediaPlayer::stateChanged, this, [this](MediaState state) {
        if (state == MediaState::Unavailable && !m_parts.commands.loadPending() &&
            seekBar->maximum() == 0)
            setBarLength(0);
    });
    // A load given up (the list cleared) ends the busy picture too.
    connect(commands, &PlaylistCommands::loadDropped, this, [this] { setBarLength(0); });
    connect(commands, &PlaylistCommands::loadFailed, this,
            [this](const QString& path, LoadError error) {
                setBarLength(0);
                QString text = namePart(path) + QStringLiteral(" を読み込めません");
                if (error == LoadError::Certificate)
                    text += QStringLiteral(": 証明書を確認できません");
                fileNameLabel->setText(text);
            });
    // The file plays on (its sound, if any) without its picture.
    connect(&m_parts.mainPlayer, &IMediaPlayer::pictureFailed, this, [this] {
        fileNameLabel->setText(namePart(m_parts.mainPlayer.fileName()) +
                               QStringLiteral(" の映像を表示できません"));
    });
    connect(commands, &PlaylistCommands::fileStarted, this, &MainWindow::showStartedFile);
    connect(commands, &PlaylistCommands::scrollHomeRequested, this, [this] {
        QScrollBar* bar = playlistView->horizontalScrollBar();
        bar->setValue(bar->minimum());
    });

    // Ctrl+V in the list adds what the clipboard names.
    connect(playlistView, &PlaylistView::pasteRequested, this,
            [commands] { commands->addPasted(QGuiApplication::clipboard()->text()); });
    // Which mouse button asks for which command.
    connect(playlistView, &PlaylistView::mousePressed, this,
            [commands](Qt::MouseButton b, int row, Qt::KeyboardModifiers mods) {
                if (b == Qt::LeftButton)
                    commands->playEntry(row, mods.testFlag(Qt::ShiftModifier));
                else if (b == Qt::RightButton)
                    commands->removeEntry(row);
                else if (b == Qt::MiddleButton)
                    commands->clearList();
            });
    bindPresses(upButton, {{Qt::LeftButton, [this, commands] {
                                upButton->setChecked(!upButton->isChecked());
                                commands->moveUp();
                            }}});
    bindPresses(downButton, {{Qt::LeftButton, [commands] { commands->moveDown(); }}});
    bindPresses(nowButton, {{Qt::LeftButton, [commands] { commands->selectPlaying(); }}});
    bindPresses(openButton, {{Qt::LeftButton, [commands] { commands->openFile(); }},
                             {Qt::RightButton, [commands] { commands->addFolder(); }},
                             {Qt::MiddleButton, [this] { showAbout(); }}});
    bindPresses(playStopButton, {{Qt::LeftButton, [commands] { commands->togglePlay(); }},
                                 {Qt::MiddleButton, [commands] { commands->showFileInfo(); }}});
}

// The volume dial and the level bars.
void MainWindow::wireVolume() {
    VolumeControl* volume = &m_parts.volume;
    connect(volumeDial, &VolumeDial::pressed, volume, &VolumeControl::press);
    connect(volumeDial, &VolumeDial::moved, volume, &VolumeControl::move);
    connect(volumeDial, &VolumeDial::released, volume, &VolumeControl::release);
    connect(volumeDial, &VolumeDial::wheelTurned, volume, &VolumeControl::wheel);
    connect(volume, &VolumeControl::rotationChanged, volumeDial, &VolumeDial::setRotation);
    auto* levels = new LevelMeter(m_parts.audioMeter, m_parts.timers.meter, this);
    connect(levels, &LevelMeter::barsChanged, this, [this](int left, int right) {
        levelLeft->setValue(left);
        levelRight->setValue(right);
    });
    levels->start();
}

// The list-hover preview and the view button.
void MainWindow::wireListPreview() {
    ListPreview* listPreview = &m_parts.listPreview;
    auto* listWatch = new PointerWatch(playlistView, playlistView->viewport());
    connect(listWatch, &PointerWatch::entered, listPreview, &ListPreview::enter);
    connect(listWatch, &PointerWatch::left, listPreview, &ListPreview::leave);
    connect(listWatch, &PointerWatch::moved, listPreview, [this, listPreview](QPointF at) {
        const QModelIndex index = playlistView->indexAt(at.toPoint());
        listPreview->moveOver(index.isValid() ? std::optional(m_parts.playlist.at(index.row()))
                                              : std::nullopt);
    });
    connect(listPreview, &ListPreview::nameShown, this, [this](const QString& name) {
        previewNameBox->setText(name);
        previewNameBox->setToolTip(name);
    });
    connect(listPreview, &ListPreview::timeShown, previewTimeBox, &QLineEdit::setText);
    bindPresses(viewButton, {{Qt::LeftButton, [this] {
                                  if (!m_viewWindow)
                                      return;
                                  m_viewWindow->move(viewWindowPosition(QCursor::pos()));
                                  m_viewWindow->show();
                              }}});
}

// The seek preview in the view window.
void MainWindow::wireSeekPreview(SeekPreview& seekPreview, ViewWindow& viewWindow) {
    SeekPreview* preview = &seekPreview;
    auto* barWatch = new PointerWatch(seekBar);
    connect(barWatch, &PointerWatch::entered, preview, [this, preview] {
        const int selected = m_parts.playlist.selectedIndex();
        preview->enter(selected >= 0 ? std::optional(m_parts.playlist.at(selected)) : std::nullopt);
    });
    connect(barWatch, &PointerWatch::moved, preview, [this, preview](QPointF at) {
        preview->moveOver(seekSlider->maximum() / kSliderUnitsPerSecond, at.x(), seekBar->width());
    });
    connect(barWatch, &PointerWatch::left, preview, &SeekPreview::leave);
    connect(preview, &SeekPreview::nameShown, this, [this](const QString& name) {
        previewNameBox->setText(name);
        previewNameBox->setToolTip(name);
    });
    connect(preview, &SeekPreview::timeShown, previewTimeBox, &QLineEdit::setText);
    connect(preview, &SeekPreview::captionShown, &viewWindow, &QWidget::setWindowTitle);
}

void MainWindow::setUp() {
    setAcceptDrops(true);
    setHints();
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(programIcon()));
    snapshotView->hide();
    for (QWidget* control : std::initializer_list<QWidget*>{openButton, playStopButton, snapButton,
                                                            stepBox, chapterButton, viewButton,
                                                            nowButton, upButton, downButton})
        addHoverGlow(control);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The window itself holds the focus at start, so that no control takes
    // the first keys from it (the step box would take Up, Down and digits).
    setFocus(Qt::OtherFocusReason);
    startSession();
}

void MainWindow::startSession() {
    m_parts.state.stepSeconds = 0;
    m_parts.state.volumeLevel = 0.5f;
    m_startBlocked = !loadSession();
    if (m_startBlocked)
        return;
    m_parts.state.previewFile.clear();
    m_parts.timers.transport.stop();
    m_parts.timers.seekPreview.stop();
    m_parts.timers.step.stop();
    m_parts.state.sliderGuard = 0;
    // The players need the views on screen before they load video, so the
    // first start runs once the window has been shown.
    QMetaObject::invokeMethod(this, &MainWindow::startFirst, Qt::QueuedConnection);
}

bool MainWindow::loadSession() {
    const StoredSettings stored = m_parts.session.loadSettings();
    placeStored(stored);
    SessionStore::applySettings(stored, m_parts.state, m_parts.playlist);
    m_parts.volume.showLevel(m_parts.state.volumeLevel);
    stepBox->setValue(m_parts.state.stepSeconds);
    return m_parts.session.loadPlaylist(m_parts.playlist);
}

void MainWindow::placeStored(const StoredSettings& stored) {
    // The saved bounds are the outer ones, frame included: the client area
    // goes inside the frame the window manager is about to add.
    m_frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (m_frame.isNull())
        m_frame = expectedFrameMargins(this);
    // Outer height less client height less 7, from the frame the window
    // manager adds.
    m_parts.state.titleBarOffset = m_frame.top() + m_frame.bottom() - 7;
    // Kept as stored while its title bar can be grabbed on a screen, else
    // moved onto the nearest one; sizes mended (placeWindow).
    WindowRoom room;
    for (const QScreen* s : QGuiApplication::screens())
        room.screens.append(s->availableGeometry());
    room.minimum = minimumSizeHint().expandedTo(minimumSize()).grownBy(m_frame);
    room.fallback = QSize(StoredSettings().width, StoredSettings().height).expandedTo(room.minimum);
    room.titleBarHeight = m_frame.top();
    const QRect outer =
        placeWindow(QPoint(stored.left, stored.top), QSize(stored.width, stored.height), room);
    setGeometry(QRect(outer.topLeft() + QPoint(m_frame.left(), m_frame.top()),
                      outer.size().shrunkBy(m_frame)));
}

QRect MainWindow::outerBounds() const {
    // Full screen is no place to keep: the bounds from before it are.
    if (m_fullScreen && m_fullScreen->isActive()) {
        const QMargins kept = m_fullScreen->normalFrame();
        return m_fullScreen->normalGeometry().marginsAdded(kept.isNull() ? m_frame : kept);
    }
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = m_frame; // closed before Qt has seen the frame
    return geometry().marginsAdded(frame);
}

void MainWindow::startFirst() {
    PlaylistCommands& commands = m_parts.commands;
    Playlist& playlist = m_parts.playlist;
    if (!m_parts.commandLineFile.isEmpty()) {
        commands.addAndPlay(m_parts.commandLineFile);
    } else if (!playlist.isEmpty()) {
        playlist.select(playlist.count() - 1);
        m_parts.state.playIndex = playlist.count() - 1;
        commands.startEntry(m_parts.state.playIndex);
    }
    emit started();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close asked for while the question of an earlier one is open (a
    // later start, a signal) waits for the user's answer to that one.
    if (m_inCloseQuery) {
        event->ignore();
        return;
    }
    m_inCloseQuery = true;
    const bool accepted = confirmClose();
    m_inCloseQuery = false;
    if (!accepted) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed(m_closeSaved);
}

bool MainWindow::confirmClose() {
    if (m_viewWindow)
        m_viewWindow->hide();
    const QStringList failures = saveSession();
    m_closeSaved = failures.isEmpty();
    if (m_closeSaved)
        return true;
    const QString text =
        failures.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n保存せずに終了しますか？");
    return m_parts.dialogs.message(MessageKind::Warning, text,
                                   {MessageButton::Yes, MessageButton::No},
                                   MessageButton::No) == MessageButton::Yes;
}

QStringList MainWindow::saveSession() {
    return m_parts.session.save(outerBounds(), m_parts.state, m_parts.playlist);
}

namespace {

// A dropped URL as a list entry: a local file's path, a network address as
// it came (a link dragged from a browser); empty for anything else.
QString droppedEntry(const QUrl& url) {
    if (url.isLocalFile())
        return localPathFromUrl(url);
    const QString address = url.toString(QUrl::FullyEncoded);
    return isNetworkAddress(address) ? address : QString();
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (!droppedEntry(url).isEmpty() && event->possibleActions().testFlag(Qt::CopyAction)) {
            // Dropped files are only read: never let the source move them.
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (const QString entry = droppedEntry(url); !entry.isEmpty())
            paths.append(entry);
    }
    if (paths.isEmpty() || !event->possibleActions().testFlag(Qt::CopyAction))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_parts.commands.dropFiles(paths);
}

SeekControl::Slider MainWindow::seekSliderAccess() {
    return {[this] { return seekSlider->value() / kSliderUnitsPerSecond; },
            [this] { return seekSlider->maximum() / kSliderUnitsPerSecond; },
            [this](double seconds) {
                seekSlider->setValue(
                    static_cast<int>(std::clamp(std::nearbyint(seconds * kSliderUnitsPerSecond),
                                                static_cast<double>(seekSlider->minimum()),
                                                static_cast<double>(seekSlider->maximum()))));
            }};
}

void MainWindow::wireTransport(SeekControl& seek) {
    Transport* transport = &m_parts.transport;
    SeekControl* seekControl = &seek;
    const SeekControl::Slider slider = seekSliderAccess();

    connect(&m_parts.timers.transport, &QTimer::timeout, transport, &Transport::tick);
    connect(transport, &Transport::sliderFollowed, this,
            [slider](double seconds) { slider.setValue(seconds); });
    connect(transport, &Transport::barFollowed, this, [this](double seconds) {
        seekBar->setValue(static_cast<int>(std::nearbyint(seconds * kSliderUnitsPerSecond)));
    });
    connect(
        transport, &Transport::currentTimeWritten, this,
        [this](const QString& text, const QString& hint) { writeBox(currentTimeBox, text, hint); });
    connect(transport, &Transport::titleDue, this, [this] {
        if (windowTitle() != kTitle)
            setWindowTitle(kTitle);
    });

    // While the user holds the thumb the transport leaves the slider alone.
    connect(seekSlider, &QSlider::sliderPressed, this, [this] { m_parts.state.sliderHeld = true; });
    connect(seekSlider, &QSlider::sliderReleased, this,
            [this] { m_parts.state.sliderHeld = false; });

    connect(seekSlider, &QSlider::valueChanged, seekControl, [seekControl](int value) {
        seekControl->sliderChanged(value / kSliderUnitsPerSecond);
    });
    connect(stepBox, &DropDownNumber::valueChanged, seekControl, &SeekControl::stepChanged);
    connect(&m_parts.timers.step, &QTimer::timeout, seekControl, &SeekControl::stepTick);
    PlaylistCommands* commands = &m_parts.commands;
    m_seekInput = new SeekInput(
        {this, mediaPanel, seekSlider->parentWidget(), seekSlider, seekBar}, *seekControl,
        [commands] { commands->togglePlay(); }, this);
}

void MainWindow::showStartedFile(const StartedFile& file) {
    fileNameLabel->setText(file.name);
    const int max = static_cast<int>(std::lround(file.durationSec * kSliderUnitsPerSecond));
    seekSlider->setRange(0, max);
    seekSlider->setValue(0);
    setBarLength(max);
    if (m_seekControl)
        m_seekControl->stepChanged(stepBox->value());
    m_parts.volume.showLevel(file.volume);
    durationBox->setText(file.durationText);
}

void MainWindow::setBarLength(int milliseconds) {
    // A bar whose range is empty is drawn as a busy bar, animated without
    // end: a file without length gets an empty bar 1 ms long instead. Its
    // length as the seek control sees it is the slider's maximum.
    seekBar->setRange(0, std::max(milliseconds, 1));
    seekBar->setValue(0);
    // The style keeps the busy bar's animation (a child of the bar) running,
    // repainting the bar without end, after the range is no longer empty.
    for (QAbstractAnimation* animation : seekBar->findChildren<QAbstractAnimation*>())
        animation->stop();
}

void MainWindow::showAbout() {
    if (m_aboutWindow) {
        m_aboutWindow->show();
        m_aboutWindow->raise();
        m_aboutWindow->activateWindow();
    }
}

} // namespace velumo