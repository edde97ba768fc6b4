#include "MainWindow.h"

#include "AboutWindow.h"
#include "ChapterPanel.h"
#include "DropDownNumber.h"
#include "GlowEffect.h"
#include "IniFile.h"
#include "MessageText.h"
#include "PathBytes.h"
#include "PlayerFrameSource.h"
#include "PointerWatch.h"
#include "QtClipboard.h"
#include "SeekInput.h"
#include "Settings.h"
#include "SnapshotControls.h"
#include "ViewWindow.h"
#include "Widgets.h"
#include "WindowHelpers.h"
#include "WindowSystem.h"
#include "X11KeyState.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace velumo {

const QString MainWindow::kTitle = QStringLiteral(
    "Velumo "
    "★メインディスプレイで動かしてください、スナップショット等撮影時は画面を表示したままにしてお"
    "いてください");

namespace {

template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget* panel(QWidget* parent, const char* name) {
    return named(new QWidget(parent), name);
}

QLineEdit* timeBox(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QBoxLayout* noMargins(QBoxLayout* l) {
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// A panel holding two read-only boxes, one above the other.
QWidget* boxPair(QWidget* parent, const char* name, const char* topName, const char* bottomName,
                 QLineEdit** top, QLineEdit** bottom) {
    QWidget* p = panel(parent, name);
    auto* layout = noMargins(new QVBoxLayout(p));
    *top = timeBox(p, topName);
    *bottom = timeBox(p, bottomName);
    (*top)->setFixedHeight(25);
    (*bottom)->setFixedHeight(25);
    layout->addWidget(*top);
    layout->addStretch(1);
    layout->addWidget(*bottom);
    return p;
}

// A row that never squeezes its items below their minimum widths: when it
// is narrower than that, the items keep their widths and the row runs past
// its right edge (cut off there).
class OverflowRowLayout : public QHBoxLayout {
public:
    using QHBoxLayout::QHBoxLayout;
    void setGeometry(const QRect& r) override {
        QRect g = r;
        g.setWidth(std::max(r.width(), minimumSize().width()));
        QHBoxLayout::setGeometry(g);
    }
};

// The file panel's layout: the list above the preview. The preview is
// 0.5625 times the panel's width high (16:9 across the panel) as far as the
// panel's height holds it beside the list's minimum; the list takes the
// rest. So a wider panel shrinks the list and never asks for a taller
// window. Items: the list, then the preview.
class FilePanelLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~FilePanelLayout() override {
        while (QLayoutItem* item = FilePanelLayout::takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    QSize sizeHint() const override {
        QSize hint;
        for (const QLayoutItem* item : m_items)
            hint = QSize(std::max(hint.width(), item->sizeHint().width()),
                         hint.height() + item->sizeHint().height());
        return hint;
    }
    // The list's minimum; the preview may shrink to nothing.
    QSize minimumSize() const override {
        QSize minimum(0, 0);
        for (const QLayoutItem* item : m_items)
            minimum.setWidth(std::max(minimum.width(), item->minimumSize().width()));
        if (!m_items.isEmpty())
            minimum.setHeight(m_items.first()->minimumSize().height());
        return minimum;
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (m_items.size() < 2)
            return;
        const QRect area = contentsRect();
        const int wanted = static_cast<int>(std::nearbyint(area.width() * 0.5625));
        const int room = std::max(area.height() - m_items.at(0)->minimumSize().height(), 0);
        const int previewHeight = std::clamp(wanted, 0, room);
        m_items.at(0)->setGeometry(
            QRect(area.x(), area.y(), area.width(), area.height() - previewHeight));
        m_items.at(1)->setGeometry(
            QRect(area.x(), area.y() + area.height() - previewHeight, area.width(), previewHeight));
    }

private:
    QList<QLayoutItem*> m_items;
};

// Slider and bar positions are held in milliseconds.
constexpr double kSliderUnitsPerSecond = 1000.0;

// Writes a line edit's text and hint only when they change, so that a
// tick that finds nothing new repaints nothing.
void writeBox(QLineEdit* box, const QString& text, const QString& hint) {
    if (box->text() != text)
        box->setText(text);
    if (box->toolTip() != hint)
        box->setToolTip(hint);
}

} // namespace

MainWindow::MainWindow(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services),
      m_mainPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_main"), PlayerProfile::Main)),
      m_previewPlayer(
          services.backend.createPlayer(QStringLiteral("MediaPlayer_pre"), PlayerProfile::Preview)),
      m_snapshotPlayer(services.backend.createPlayer(QStringLiteral("MediaPlayer_snap"),
                                                     PlayerProfile::Snapshot)) {
    setObjectName(QStringLiteral("FormKaspo1"));
    m_transportTimer.setInterval(100);
    m_meterTimer.setInterval(100);
    m_stepTimer.setInterval(500);
    m_previewTimer.setInterval(500);
    m_seekPreviewTimer.setInterval(500);

    buildLayout();

    m_timeText = std::make_unique<TimeText>(*m_mainPlayer);
    m_commands = std::make_unique<PlaylistCommands>(
        PlaylistCommands::Deps{m_playlist, m_state, *m_mainPlayer, services.dialogs, *m_timeText,
                               m_transportTimer, m_seekPreviewTimer});
    PlaylistCommands* commands = m_commands.get();

    connect(commands, &PlaylistCommands::loading, this, [this] {
        if (m_chapterPanel)
            m_chapterPanel->imagePanel()->hide();
    });
    connect(commands, &PlaylistCommands::fileStarted, this, &MainWindow::showStartedFile);
    connect(commands, &PlaylistCommands::scrollHomeRequested, this, [this] {
        QScrollBar* bar = playlistView->horizontalScrollBar();
        bar->setValue(bar->minimum());
    });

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
    wireTransport();

    // The volume dial and the level bars.
    m_volume = std::make_unique<VolumeControl>(m_state, *m_mainPlayer);
    VolumeControl* volume = m_volume.get();
    connect(volumeDial, &VolumeDial::pressed, volume, &VolumeControl::press);
    connect(volumeDial, &VolumeDial::moved, volume, &VolumeControl::move);
    connect(volumeDial, &VolumeDial::released, volume, &VolumeControl::release);
    connect(volumeDial, &VolumeDial::wheelTurned, volume, &VolumeControl::wheel);
    connect(volume, &VolumeControl::rotationChanged, volumeDial, &VolumeDial::setRotation);
    connect(&m_meterTimer, &QTimer::timeout, this, [this] {
        const LevelBarValues bars =
            levelBarValues(m_services.audioMeter ? m_services.audioMeter->peaks() : PeakLevels{});
        levelLeft->setValue(bars.left);
        levelRight->setValue(bars.right);
    });
    m_meterTimer.start();

    // The list-hover preview.
    m_listPreview = std::make_unique<ListPreview>(
        ListPreview::Deps{m_state, *m_previewPlayer, *m_timeText, m_previewTimer});
    ListPreview* listPreview = m_listPreview.get();
    auto* listWatch = new PointerWatch(playlistView, playlistView->viewport());
    connect(listWatch, &PointerWatch::entered, listPreview, &ListPreview::enter);
    connect(listWatch, &PointerWatch::left, listPreview, &ListPreview::leave);
    connect(listWatch, &PointerWatch::moved, listPreview, [this, listPreview](QPointF at) {
        const QModelIndex index = playlistView->indexAt(at.toPoint());
        listPreview->moveOver(index.isValid() ? std::optional(m_playlist.at(index.row()))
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
    {
        IFrameSource* frames = services.frameSource;
        if (!frames)
            frames = (m_ownFrameSource = std::make_unique<PlayerFrameSource>()).get();
        IKeyState* keys = services.keyState;
        if (!keys)
            keys = (m_ownKeyState = std::make_unique<X11KeyState>()).get();
        IClipboard* clipboard = services.clipboard;
        if (!clipboard)
            clipboard = (m_ownClipboard = std::make_unique<QtClipboard>()).get();
        m_snapshotControls = std::make_unique<SnapshotControls>(SnapshotControls::Deps{
            m_state,
            m_playlist,
            *m_mainPlayer,
            *m_snapshotPlayer,
            *frames,
            services.dialogs,
            *m_timeText,
            services.clock,
            *keys,
            *clipboard,
            services.locale,
            {&m_transportTimer, &m_meterTimer, &m_stepTimer, &m_previewTimer, &m_seekPreviewTimer},
            snapButton,
            chapterButton,
            mainView,
            currentTimeBox});
    }
    // The list scrolls to a new selection, except to one made in place.
    playlistView->setAutoScroll(false);
    connect(m_playlist.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !m_playlist.selectingInPlace())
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

void MainWindow::setSecondaryWindows(ViewWindow* viewWindow, AboutWindow* aboutWindow,
                                     ChapterPanel* chapterPanel) {
    m_viewWindow = viewWindow;
    m_aboutWindow = aboutWindow;
    m_chapterPanel = chapterPanel;

    // The seek preview in the view window.
    m_seekPreview.reset();
    if (!viewWindow)
        return;
    connect(viewWindow, &QObject::destroyed, this, [this] { m_seekPreview.reset(); });
    m_seekPreview = std::make_unique<SeekPreview>(
        SeekPreview::Deps{viewWindow->subPlayer(), *m_timeText, m_seekPreviewTimer,
                          [viewWindow] { return viewWindow->isVisible(); }});
    SeekPreview* seekPreview = m_seekPreview.get();
    auto* barWatch = new PointerWatch(seekBar);
    connect(barWatch, &PointerWatch::entered, seekPreview, [this, seekPreview] {
        const int selected = m_playlist.selectedIndex();
        seekPreview->enter(selected >= 0 ? std::optional(m_playlist.at(selected)) : std::nullopt);
    });
    connect(barWatch, &PointerWatch::moved, seekPreview, [this, seekPreview](QPointF at) {
        seekPreview->moveOver(seekSlider->maximum() / kSliderUnitsPerSecond, at.x(),
                              seekBar->width());
    });
    connect(barWatch, &PointerWatch::left, seekPreview, &SeekPreview::leave);
    connect(seekPreview, &SeekPreview::nameShown, this, [this](const QString& name) {
        previewNameBox->setText(name);
        previewNameBox->setToolTip(name);
    });
    connect(seekPreview, &SeekPreview::timeShown, previewTimeBox, &QLineEdit::setText);
    connect(seekPreview, &SeekPreview::captionShown, viewWindow, &QWidget::setWindowTitle);
    if (m_snapshotControls)
        m_snapshotControls->setWindows(m_continuousDialog, m_chapterPanel, m_sizeDialog);
}

void MainWindow::setSnapshotWindows(ContinuousDialog* continuousDialog,
                                    SnapshotSizeDialog* sizeDialog) {
    m_continuousDialog = continuousDialog;
    m_sizeDialog = sizeDialog;
    if (m_snapshotControls)
        m_snapshotControls->setWindows(m_continuousDialog, m_chapterPanel, m_sizeDialog);
}

void MainWindow::buildLayout() {
    resize(987, 517);
    auto* root = noMargins(new QVBoxLayout(this));
    clientPanel = panel(this, "Panel1");
    root->addWidget(clientPanel);
    auto* panel1Layout = noMargins(new QHBoxLayout(clientPanel));

    splitter = named(new QSplitter(Qt::Horizontal, clientPanel), "Splitter2");
    splitter->setHandleWidth(7);
    splitter->setChildrenCollapsible(false);
    panel1Layout->addWidget(splitter);

    // Video area with the control strip along its bottom.
    mainPanel = panel(splitter, "pnlMain");
    // The splitter may narrow either side down to 20; the strip's panels then
    // keep their widths and are cut off at the right.
    mainPanel->setMinimumWidth(20);
    auto* mainLayout = noMargins(new QVBoxLayout(mainPanel));
    mediaPanel = panel(mainPanel, "pnlMedia");
    mediaPanel->setMinimumSize(100, 60);
    auto* mediaLayout = noMargins(new QVBoxLayout(mediaPanel));
    mainView = named(m_services.backend.createView(*m_mainPlayer, mediaPanel)->widget(),
                     "MediaPlayerControl_main");
    mediaLayout->addWidget(mainView);
    mainLayout->addWidget(mediaPanel, 1);

    QWidget* controlStrip = panel(mainPanel, "StatusBar1");
    controlStrip->setFixedHeight(50);
    auto* strip = noMargins(new OverflowRowLayout(controlStrip));
    mainLayout->addWidget(controlStrip);

    QWidget* openPlayPanel = panel(controlStrip, "Panel2");
    openPlayPanel->setFixedWidth(55);
    auto* p2 = noMargins(new QVBoxLayout(openPlayPanel));
    openButton = named(new PressButton(QStringLiteral("Open"), openPlayPanel), "btnFileOpen");
    playStopButton =
        named(new PressButton(QStringLiteral("Ply/Stp"), openPlayPanel), "btnStopPlay");
    for (PressButton* b : {openButton, playStopButton}) {
        b->setFixedSize(55, 25);
        p2->addWidget(b);
    }
    strip->addSpacing(2);
    strip->addWidget(openPlayPanel);

    QWidget* snapPanel = panel(controlStrip, "Panel4");
    snapPanel->setFixedWidth(110);
    snapButton = named(new PressButton(QStringLiteral("Snap"), snapPanel), "btnSnap");
    snapButton->setGeometry(0, 0, 55, 25);
    chapterButton = named(new PressButton(QStringLiteral("Chapt"), snapPanel), "btnChap");
    chapterButton->setGeometry(55, 0, 55, 25);
    stepBox = named(new DropDownNumber(0, 600, snapPanel), "ctbrStep");
    stepBox->setGeometry(4, 25, 50, 22);
    stepBox->edit()->setCursor(Qt::IBeamCursor);
    viewButton = named(new PressButton(QStringLiteral("View"), snapPanel), "btnView");
    viewButton->setGeometry(55, 25, 55, 25);
    strip->addWidget(snapPanel);

    QWidget* timePanel =
        boxPair(controlStrip, "Panel3", "edNow", "edNagasa", &currentTimeBox, &durationBox);
    durationBox->setTextMargins(2, 0, 0, 0);
    timePanel->setFixedWidth(60);
    strip->addSpacing(5);
    strip->addWidget(timePanel);

    QWidget* seekPanel = panel(controlStrip, "pnlSeek");
    seekPanel->setFixedWidth(372);
    auto* seek = noMargins(new QVBoxLayout(seekPanel));
    seekSlider = named(new SeekSlider(seekPanel), "TrackBar1");
    seekSlider->setFixedHeight(27);
    seekSlider->setTracking(false);
    seekSlider->setRange(0, 0);
    // The slider's own key step is one second; it leaves Page Up and Page
    // Down to the seek control.
    seekSlider->setSingleStep(1000);
    seekSlider->setPageStep(0);
    seekBar = named(new QProgressBar(seekPanel), "ProgressBar1");
    seekBar->setFixedHeight(22);
    seekBar->setTextVisible(false);
    setBarLength(0);
    auto* barLayout = noMargins(new QHBoxLayout(seekBar));
    fileNameLabel = named(new QLabel(QStringLiteral("Filename"), seekBar), "lblPrgFilmei");
    fileNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fileNameLabel->setContentsMargins(5, 0, 0, 0);
    barLayout->addWidget(fileNameLabel);
    seek->addWidget(seekSlider);
    seek->addStretch(1);
    seek->addWidget(seekBar);
    strip->addSpacing(5);
    strip->addWidget(seekPanel);

    QWidget* dialPanel = panel(controlStrip, "pnlPie");
    dialPanel->setFixedWidth(50);
    volumeDial = named(new VolumeDial(dialPanel), "Pie1");
    volumeDial->move(0, 0);
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), dialPanel), "Circle1")->move(3, 44);
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), dialPanel), "Circle2")->move(44, 44);
    strip->addSpacing(5);
    strip->addWidget(dialPanel);

    QWidget* levelPanel = panel(controlStrip, "Panel5");
    levelPanel->setFixedWidth(50);
    levelLeft = named(new QProgressBar(levelPanel), "pbarVolL");
    levelLeft->setGeometry(0, 0, 50, 23);
    levelRight = named(new QProgressBar(levelPanel), "pbarVolR");
    levelRight->setGeometry(0, 25, 50, 23);
    for (QProgressBar* b : {levelLeft, levelRight}) {
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
    }
    strip->addWidget(levelPanel);

    QWidget* previewInfoPanel = boxPair(controlStrip, "pnlPreMei", "edPRev", "edPRevTime",
                                        &previewNameBox, &previewTimeBox);
    strip->addSpacing(5);
    strip->addWidget(previewInfoPanel, 1);

    // File panel: the playlist above a small preview.
    filePanel = panel(splitter, "pnlFile");
    filePanel->setMinimumWidth(20);
    auto* fileLayout = new FilePanelLayout(filePanel);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* listPanel = panel(filePanel, "pnlList");
    auto* listLayout = noMargins(new QVBoxLayout(listPanel));
    QWidget* upDownPanel = panel(listPanel, "pnlUpDown");
    upDownPanel->setFixedHeight(25);
    auto* upDown = noMargins(new QHBoxLayout(upDownPanel));
    nowButton = named(new PressButton(QStringLiteral("Now"), upDownPanel), "btnNowi");
    upButton = named(new PressButton(QStringLiteral("Up"), upDownPanel), "btnUp");
    upButton->setCheckable(true);
    downButton = named(new PressButton(QStringLiteral("Down"), upDownPanel), "btnDown");
    for (PressButton* b : {nowButton, upButton, downButton}) {
        b->setFixedSize(40, 25);
        upDown->addWidget(b);
    }
    upDown->addStretch(1);
    listLayout->addWidget(upDownPanel);
    playlistView = named(new PlaylistView(listPanel), "ListBox1");
    playlistView->setModel(m_playlist.model());
    playlistView->setSelectionModel(m_playlist.selectionModel());
    listLayout->addWidget(playlistView, 1);
    fileLayout->addWidget(listPanel);
    previewPanel = panel(filePanel, "pnlPView");
    // Its height is the file panel layout's to give.
    previewPanel->setMinimumSize(0, 0);
    auto* pviewLayout = noMargins(new QVBoxLayout(previewPanel));
    previewView = named(m_services.backend.createView(*m_previewPlayer, previewPanel)->widget(),
                        "MediaPlayerControl_pre");
    pviewLayout->addWidget(previewView);
    fileLayout->addWidget(previewPanel);

    splitter->addWidget(mainPanel);
    splitter->addWidget(filePanel);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({780, 200});

    // The snapshot view lies over the top-left corner of the client area.
    snapshotView = named(m_services.backend.createView(*m_snapshotPlayer, clientPanel)->widget(),
                         "MediaPlayerControl_snap");
    snapshotView->setGeometry(0, 0, 450, 320);
    snapshotView->raise();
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
    m_mediaTypes.add({QStringLiteral(".mp4"), QStringLiteral("mp4 Files"), MediaKind::Video});
    m_commands->setOpenFilter(m_mediaTypes.filterString());
}

void MainWindow::setHints() {
    openButton->setToolTip(QStringLiteral(
        "左クリック:ファイルオープン、右クリック:フォルダオープン、中クリック:About表示"));
    playStopButton->setToolTip(QStringLiteral("ストップ/プレイ、中ボタン:ファイル情報"));
    seekSlider->setToolTip(QStringLiteral("再生位置変更(クリック or ドラッグ)"));
    seekBar->setToolTip(QStringLiteral("再生位置変更(クリック=メイン画面、マウスホバー=サブ画面)"));
    currentTimeBox->setToolTip(QStringLiteral("現在の時間"));
    durationBox->setToolTip(QStringLiteral("全体の時間"));
    volumeDial->setToolTip(QStringLiteral("音量調整, ホイール(10)+Shift:30,Ctrl:60,Alt:5)"));
    previewNameBox->setToolTip(QStringLiteral("プレビューファイル名"));
    previewTimeBox->setToolTip(QStringLiteral("プレビューシークタイム"));
    playlistView->setToolTip(QStringLiteral(
        "左クリック:ファイル選択＆再生(Shiftでファイル名表示)、右クリック:選択項目を外す、中ク"
        "リック:プレイリストをクリア"));
    snapButton->setToolTip(QStringLiteral(
        "左クリック:原寸大スナップショット、右クリック:縮小スナップショット、中クリック:縮小スナ"
        "ップ画像の大きさ設定"));
    chapterButton->setToolTip(QStringLiteral("左クリック:連続スナップショット設定(現在位置から)"
                                             "、右クリック:20分割チャプター(最初から)"));
    stepBox->setToolTip(QStringLiteral("プレイステップ間隔"));
    viewButton->setToolTip(QStringLiteral("サブフォーム表示"));
    downButton->setToolTip(QStringLiteral("選択ファイルを下へ"));
    nowButton->setToolTip(QStringLiteral("現ファイルをハイライト"));
    levelLeft->setToolTip(QStringLiteral("音量 L"));
    levelRight->setToolTip(QStringLiteral("音量 R"));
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
    m_state.stepSeconds = 0;
    m_state.volumeLevel = 0.5f;
    m_startBlocked = !loadSession();
    if (m_startBlocked)
        return;
    m_state.previewFile.clear();
    m_transportTimer.stop();
    m_seekPreviewTimer.stop();
    m_stepTimer.stop();
    m_state.sliderGuard = 0;
    // The players need the views on screen before they load video, so the
    // first start runs once the window has been shown.
    QMetaObject::invokeMethod(this, &MainWindow::startFirst, Qt::QueuedConnection);
}

bool MainWindow::loadSession() {
    IniFile ini;
    if (!ini.load(m_services.files.iniPath))
        m_services.dialogs.errorReport(
            QStringLiteral("%1 を読み込めません\n%2")
                .arg(elideForMessage(m_services.files.iniPath), ini.errorString()));
    const StoredSettings stored = readSettings(ini, m_services.locale);

    // The saved bounds are the outer ones, frame included: the client area
    // goes inside the frame the window manager is about to add.
    m_frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (m_frame.isNull())
        m_frame = expectedFrameMargins(this);
    // Outer height less client height less 7, from the frame the window
    // manager adds.
    m_state.titleBarOffset = m_frame.top() + m_frame.bottom() - 7;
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

    m_playlist.setEntries(stored.listItems.isEmpty() ? QStringList{}
                                                     : QStringList{stored.listItems});
    m_state.snapWidth = stored.snapWidth;
    m_state.snapHeight = stored.snapHeight;
    m_state.volumeLevel = stored.volumeLevel;
    volumeDial->setRotation(m_state.volumeLevel * 270.0f);
    m_state.stepSeconds = stored.stepSeconds;
    stepBox->setValue(m_state.stepSeconds);

    const ListFile::ReadResult list = ListFile::load(m_services.files.listPath);
    switch (list.status) {
    case ListFile::Status::Loaded:
        m_playlist.setEntries(list.content.entries);
        m_listEncoding = list.content.encoding;
        return true;
    case ListFile::Status::Missing:
        return true;
    case ListFile::Status::Failed:
        m_services.dialogs.errorReport(
            QStringLiteral("%1 を読み込めません\n%2")
                .arg(elideForMessage(m_services.files.listPath), list.errorString));
        return false;
    }
    return true;
}

QRect MainWindow::outerBounds() const {
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = m_frame; // closed before Qt has seen the frame
    return geometry().marginsAdded(frame);
}

void MainWindow::startFirst() {
    if (!m_services.commandLineFile.isEmpty()) {
        m_commands->addAndPlay(m_services.commandLineFile);
    } else if (!m_playlist.isEmpty()) {
        m_playlist.select(m_playlist.count() - 1);
        m_state.playIndex = m_playlist.count() - 1;
        m_commands->startEntry(m_state.playIndex);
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
    return m_services.dialogs.message(MessageKind::Warning, text,
                                      {MessageButton::Yes, MessageButton::No},
                                      MessageButton::No) == MessageButton::Yes;
}

QStringList MainWindow::saveSession() {
    const QString cannotWrite = QStringLiteral("%1 に書き込めません\n%2");
    QStringList failures;
    const QString& iniPath = m_services.files.iniPath;
    IniFile ini;
    if (!ini.load(iniPath)) {
        // Writing over a file that could not be read would lose its other lines.
        failures.append(cannotWrite.arg(elideForMessage(iniPath), ini.errorString()));
    } else {
        StoredSettings stored;
        const QRect bounds = outerBounds();
        stored.top = bounds.top();
        stored.left = bounds.left();
        stored.height = bounds.height();
        stored.width = bounds.width();
        stored.snapWidth = m_state.snapWidth;
        stored.snapHeight = m_state.snapHeight;
        stored.volumeLevel = m_state.volumeLevel;
        stored.stepSeconds = m_state.stepSeconds;
        writeSettings(ini, stored, m_services.locale);
        if (!ini.save())
            failures.append(cannotWrite.arg(elideForMessage(iniPath), ini.errorString()));
    }
    // Nor is a playlist file written over when it cannot be read.
    const QString& listPath = m_services.files.listPath;
    const ListFile::ReadResult old = ListFile::load(listPath);
    QString error;
    if (old.status == ListFile::Status::Failed)
        failures.append(cannotWrite.arg(elideForMessage(listPath), old.errorString));
    else if (!ListFile::save(listPath, m_playlist.entries(), m_listEncoding, &error))
        failures.append(cannotWrite.arg(elideForMessage(listPath), error));
    for (const QString& failure : std::as_const(failures))
        qWarning("%s", qPrintable(failure));
    return failures;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && event->possibleActions().testFlag(Qt::CopyAction)) {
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
        if (url.isLocalFile())
            paths.append(localPathFromUrl(url));
    }
    if (paths.isEmpty() || !event->possibleActions().testFlag(Qt::CopyAction))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_commands->dropFiles(paths);
}

SeekControl::Slider MainWindow::sliderAccess() {
    return {[this] { return seekSlider->value() / kSliderUnitsPerSecond; },
            [this] { return seekSlider->maximum() / kSliderUnitsPerSecond; },
            [this](double seconds) {
                seekSlider->setValue(
                    static_cast<int>(std::clamp(std::nearbyint(seconds * kSliderUnitsPerSecond),
                                                static_cast<double>(seekSlider->minimum()),
                                                static_cast<double>(seekSlider->maximum()))));
            }};
}

void MainWindow::wireTransport() {
    m_transport = std::make_unique<Transport>(Transport::Deps{
        m_playlist, m_state, *m_mainPlayer, *m_commands, *m_timeText, m_transportTimer});
    m_seekControl = std::make_unique<SeekControl>(
        SeekControl::Deps{m_state, *m_mainPlayer, m_stepTimer, sliderAccess()});
    Transport* transport = m_transport.get();
    SeekControl* seek = m_seekControl.get();
    const SeekControl::Slider slider = sliderAccess();

    connect(&m_transportTimer, &QTimer::timeout, transport, &Transport::tick);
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
    connect(seekSlider, &QSlider::sliderPressed, this, [this] { m_state.sliderHeld = true; });
    connect(seekSlider, &QSlider::sliderReleased, this, [this] { m_state.sliderHeld = false; });

    connect(seekSlider, &QSlider::valueChanged, seek,
            [seek](int value) { seek->sliderChanged(value / kSliderUnitsPerSecond); });
    connect(stepBox, &DropDownNumber::valueChanged, seek, &SeekControl::stepChanged);
    connect(&m_stepTimer, &QTimer::timeout, seek, &SeekControl::stepTick);
    PlaylistCommands* commands = m_commands.get();
    m_seekInput = new SeekInput(
        {this, mediaPanel, seekSlider->parentWidget(), seekSlider, seekBar}, *seek,
        [commands] { commands->togglePlay(); }, this);
}

void MainWindow::showStartedFile(const StartedFile& file) {
    fileNameLabel->setText(file.name);
    const int max = static_cast<int>(std::lround(file.durationSec * kSliderUnitsPerSecond));
    seekSlider->setRange(0, max);
    seekSlider->setValue(0);
    setBarLength(max);
    m_seekControl->stepChanged(stepBox->value());
    volumeDial->setRotation(file.volume * 270.0f);
    durationBox->setText(file.durationText);
}

void MainWindow::setBarLength(int milliseconds) {
    // A bar whose range is empty is drawn as a busy bar, animated without
    // end: a file without length gets an empty bar 1 ms long instead. Its
    // length as the seek control sees it is the slider's maximum.
    seekBar->setRange(0, std::max(milliseconds, 1));
    seekBar->setValue(0);
}

void MainWindow::showAbout() {
    if (m_aboutWindow) {
        m_aboutWindow->show();
        m_aboutWindow->raise();
        m_aboutWindow->activateWindow();
    }
}

} // namespace velumo
