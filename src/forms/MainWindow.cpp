#include "forms/MainWindow.h"

#include "forms/Theme.h"
#include "forms/Widgets.h"
#include "forms/WindowHelpers.h"
#include "forms/widgets/DropDownNumber.h"
#include "forms/widgets/GlowEffect.h"

#include <QAbstractAnimation>
#include <QCloseEvent>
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

MainWindow::MainWindow(const MainWindowViews& views, IWindowSystem& windowSystem,
                       std::function<bool()> mayClose, QWidget* parent)
    : QWidget(parent), m_views(views), m_windowSystem(windowSystem),
      m_mayClose(std::move(mayClose)) {
    setObjectName(QStringLiteral("FormKaspo1"));
    buildLayout();
    // The list scrolls to a new selection, except to one made in place.
    playlistView->setAutoScroll(false);
    connect(m_views.playlist.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_views.playlist.selectingInPlace())
                    playlistView->scrollTo(current);
            });
    setUp();
}

MainWindow::~MainWindow() {
    // The views render the players' pictures: let them go first.
    delete mainView;
    delete previewView;
    delete snapshotView;
}

MainWindow::Controls MainWindow::controls() const {
    return {playlistView,   nowButton,     upButton,     downButton, openButton,     playStopButton,
            snapButton,     chapterButton, viewButton,   stepBox,    currentTimeBox, previewNameBox,
            previewTimeBox, seekSlider,    seekBar,      volumeDial, mediaPanel,     mainView,
            splitter,       filePanel,     controlStrip, durationBox};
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
    emit firstShown();
}

void MainWindow::placeStored(const StoredSettings& stored) {
    // The saved bounds are the outer ones, frame included: the client area
    // goes inside the frame the window manager is about to add.
    m_frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (m_frame.isNull())
        m_frame = m_windowSystem.expectedFrameMargins(this);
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
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = m_frame; // closed before Qt has seen the frame
    return geometry().marginsAdded(frame);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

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
    emit filesDropped(paths);
}

double MainWindow::sliderValue() const {
    return seekSlider->value() / kSliderUnitsPerSecond;
}

void MainWindow::setSliderValue(double seconds) {
    seekSlider->setValue(static_cast<int>(std::clamp(
        std::nearbyint(seconds * kSliderUnitsPerSecond), static_cast<double>(seekSlider->minimum()),
        static_cast<double>(seekSlider->maximum()))));
}

double MainWindow::sliderMaximum() const {
    return seekSlider->maximum() / kSliderUnitsPerSecond;
}

void MainWindow::showStartedFile(const StartedFile& file) {
    fileNameLabel->setText(file.name);
    const int max = static_cast<int>(std::lround(file.durationSec * kSliderUnitsPerSecond));
    seekSlider->setRange(0, max);
    seekSlider->setValue(0);
    setBarLength(max);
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

void MainWindow::showBusyBar() {
    seekBar->setRange(0, 0);
}

void MainWindow::endBusyBarAfterBuffering() {
    setBarLength(seekSlider->maximum());
}

void MainWindow::endBusyBarWhenUnavailable() {
    if (seekBar->maximum() == 0)
        setBarLength(0);
}

void MainWindow::showFileName(const QString& text) {
    fileNameLabel->setText(text);
}

QString MainWindow::fileNameText() const {
    return fileNameLabel->text();
}

void MainWindow::showSpeed(const QString& text) {
    speedLabel->setText(text);
    speedLabel->setVisible(!text.isEmpty());
}

void MainWindow::followBar(double seconds) {
    seekBar->setValue(static_cast<int>(std::nearbyint(seconds * kSliderUnitsPerSecond)));
}

void MainWindow::showCurrentTime(const QString& text, const QString& hint) {
    writeBox(currentTimeBox, text, hint);
}

void MainWindow::showLevels(int left, int right) {
    levelLeft->setValue(left);
    levelRight->setValue(right);
}

void MainWindow::showPreviewName(const QString& name) {
    previewNameBox->setText(name);
    previewNameBox->setToolTip(name);
}

void MainWindow::showPreviewTime(const QString& text) {
    previewTimeBox->setText(text);
}

void MainWindow::keepTitle() {
    if (windowTitle() != kTitle)
        setWindowTitle(kTitle);
}

void MainWindow::scrollListHome() {
    QScrollBar* bar = playlistView->horizontalScrollBar();
    bar->setValue(bar->minimum());
}

} // namespace velumo
