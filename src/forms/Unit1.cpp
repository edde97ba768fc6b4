/*
 * Builds the main player window by hand: a splitter with the video area and its control strip on
 * one side, the playlist with a preview on the other, and a hidden snapshot view over the corner.
 * The constructor gets three players from the backend, and each is shown through a view this
 * window makes and deletes first on destruction. Button presses, list clicks and the step box go
 * to the play control. Settings and the playlist file are read on the first show and written on
 * close, where a failed write keeps the window open. The first file starts from the event loop
 * after the show.
 */
#include "Unit1.h"

#include "IniFile.h"
#include "Settings.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit5.h"
#include "Widgets.h"
#include "WindowSystem.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace velumo {

const QString TFormKaspo1::kTitle = QStringLiteral(
    "Velumo "
    "★メインディスプレイで動かしてください、スナップショット等撮影時は画面を表示したままにしてお"
    "いてください");

namespace {

// Sets the object name, which the theme's style sheet matches for this window and Splitter2, and
// hands the widget back so that creating and naming fit in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget* panel(QWidget* parent, const char* name) {
    return named(new QWidget(parent), name);
}

// Time boxes only show text: they are read-only and take focus neither from a click nor from Tab.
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
    layout->addWidget(*top);
    layout->addWidget(*bottom);
    return p;
}

// Slider and bar positions are held in milliseconds.
constexpr double kSliderUnitsPerSecond = 1000.0;

} // namespace

// The three players are created in the initializer list because buildLayout hands each one to the
// backend to make its view.
TFormKaspo1::TFormKaspo1(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services),
      MediaPlayer_main(services.backend.createPlayer(QStringLiteral("MediaPlayer_main"))),
      MediaPlayer_pre(services.backend.createPlayer(QStringLiteral("MediaPlayer_pre"))),
      MediaPlayer_snap(services.backend.createPlayer(QStringLiteral("MediaPlayer_snap"))) {
    setObjectName(QStringLiteral("FormKaspo1"));
    // Intervals are in milliseconds: timMain and timerKey at 100, the other three at 500. None is
    // started here.
    timMain.setInterval(100);
    timerKey.setInterval(100);
    timTrack.setInterval(500);
    timPre.setInterval(500);
    timSub.setInterval(500);

    buildLayout();

    // The connections below need both the widgets from buildLayout and the play control, so the
    // play control is made in between.
    m_timeWriter = std::make_unique<TimeWriter>(m_state, *MediaPlayer_main, services.clock);
    m_playControl = std::make_unique<PlayControl>(
        PlayControl::Deps{m_playlist, m_state, *MediaPlayer_main, services.dialogs, *m_timeWriter,
                          timMain, timSub, *this});

    connect(ListBox1, &PlaylistView::mousePressed, this,
            [this](Qt::MouseButton b, int row, Qt::KeyboardModifiers mods) {
                // Only the Shift modifier reaches the play control, as a flag.
                m_playControl->listMouseDown(b, row, mods.testFlag(Qt::ShiftModifier));
            });
    connect(btnUp, &PressButton::mousePressed, this, [this](Qt::MouseButton b) {
        // The checked state is flipped by hand on a left press before btnUpClick runs. Other
        // buttons do nothing.
        if (b == Qt::LeftButton) {
            btnUp->setChecked(!btnUp->isChecked());
            m_playControl->btnUpClick();
        }
    });
    connect(btnDown, &PressButton::mousePressed, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            m_playControl->btnDownClick();
    });
    connect(btnNowi, &PressButton::mousePressed, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            m_playControl->btnNowiClick();
    });
    connect(btnFileOpen, &PressButton::mousePressed, this,
            [this](Qt::MouseButton b) { m_playControl->btnFileOpenMouseDown(b); });
    connect(btnStopPlay, &PressButton::mousePressed, this,
            [this](Qt::MouseButton b) { m_playControl->btnStopPlayMouseDown(b); });
    // Any change of the step box, whether from the user or from setValue while settings load, runs
    // ctbrStepChange.
    connect(ctbrStep, &QSpinBox::valueChanged, this, [this] { ctbrStepChange(); });
    connect(m_playlist.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index scrolls nothing.
                if (current.isValid())
                    ListBox1->scrollTo(current);
            });

    // FormCreate hands the open filter to the play control, so it runs last.
    FormCreate();
}

TFormKaspo1::~TFormKaspo1() {
    // The views render the players' pictures: let them go first.
    delete MediaPlayerControl_main;
    delete MediaPlayerControl_pre;
    delete MediaPlayerControl_snap;
}

// These pointers are not owned and any of them may be null. hideChapterImages, FormCloseQuery and
// showAbout check them before use.
void TFormKaspo1::setSecondaryWindows(TForm2* form2, TForm3* form3, TForm5* form5) {
    m_form2 = form2;
    m_form3 = form3;
    m_form5 = form5;
}

void TFormKaspo1::buildLayout() {
    resize(987, 517);
    auto* root = noMargins(new QVBoxLayout(this));
    Panel1 = panel(this, "Panel1");
    root->addWidget(Panel1);
    auto* panel1Layout = noMargins(new QHBoxLayout(Panel1));

    Splitter2 = named(new QSplitter(Qt::Horizontal, Panel1), "Splitter2");
    Splitter2->setHandleWidth(7);
    // Neither side can be dragged down to nothing.
    Splitter2->setChildrenCollapsible(false);
    panel1Layout->addWidget(Splitter2);

    // Video area with the control strip along its bottom.
    pnlMain = panel(Splitter2, "pnlMain");
    auto* mainLayout = noMargins(new QVBoxLayout(pnlMain));
    pnlMedia = panel(pnlMain, "pnlMedia");
    pnlMedia->setMinimumSize(100, 60);
    auto* mediaLayout = noMargins(new QVBoxLayout(pnlMedia));
    MediaPlayerControl_main = named(m_services.backend.createView(*MediaPlayer_main, pnlMedia),
                                    "MediaPlayerControl_main");
    mediaLayout->addWidget(MediaPlayerControl_main);
    mainLayout->addWidget(pnlMedia, 1);

    QWidget* StatusBar1 = panel(pnlMain, "StatusBar1");
    // The strip keeps a fixed height of 50 while pnlMedia above it takes all the stretch.
    StatusBar1->setFixedHeight(50);
    auto* strip = noMargins(new QHBoxLayout(StatusBar1));
    mainLayout->addWidget(StatusBar1);

    QWidget* Panel2 = panel(StatusBar1, "Panel2");
    Panel2->setFixedWidth(55);
    auto* p2 = noMargins(new QVBoxLayout(Panel2));
    btnFileOpen = named(new PressButton(QStringLiteral("Open"), Panel2), "btnFileOpen");
    btnStopPlay = named(new PressButton(QStringLiteral("Ply/Stp"), Panel2), "btnStopPlay");
    for (PressButton* b : {btnFileOpen, btnStopPlay}) {
        b->setFixedSize(55, 25);
        p2->addWidget(b);
    }
    strip->addSpacing(2);
    strip->addWidget(Panel2);

    QWidget* Panel4 = panel(StatusBar1, "Panel4");
    Panel4->setFixedWidth(110);
    btnSnap = named(new PressButton(QStringLiteral("Snap"), Panel4), "btnSnap");
    btnSnap->setGeometry(0, 0, 55, 25);
    btnChap = named(new PressButton(QStringLiteral("Chapt"), Panel4), "btnChap");
    btnChap->setGeometry(55, 0, 55, 25);
    ctbrStep = named(new QSpinBox(Panel4), "ctbrStep");
    ctbrStep->setRange(0, 600);
    ctbrStep->setGeometry(4, 25, 50, 22);
    ctbrStep->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ctbrStep->setCursor(Qt::IBeamCursor);
    btnView = named(new PressButton(QStringLiteral("View"), Panel4), "btnView");
    btnView->setGeometry(55, 25, 55, 25);
    strip->addWidget(Panel4);

    QWidget* Panel3 = boxPair(StatusBar1, "Panel3", "edNow", "edNagasa", &edNow, &edNagasa);
    Panel3->setFixedWidth(60);
    strip->addSpacing(5);
    strip->addWidget(Panel3);

    QWidget* pnlSeek = panel(StatusBar1, "pnlSeek");
    pnlSeek->setFixedWidth(372);
    auto* seek = noMargins(new QVBoxLayout(pnlSeek));
    TrackBar1 = named(new QSlider(Qt::Horizontal, pnlSeek), "TrackBar1");
    TrackBar1->setFixedHeight(27);
    // With tracking off, the slider reports a new value only when the thumb is released, not
    // during a drag.
    TrackBar1->setTracking(false);
    // Both ranges stay 0 to 0 until resetSeekRange sets them for a loaded file.
    TrackBar1->setRange(0, 0);
    ProgressBar1 = named(new QProgressBar(pnlSeek), "ProgressBar1");
    ProgressBar1->setFixedHeight(22);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    auto* barLayout = noMargins(new QHBoxLayout(ProgressBar1));
    lblPrgFilmei = named(new QLabel(QStringLiteral("Filename"), ProgressBar1), "lblPrgFilmei");
    // The file name label lies over the progress bar and lets mouse events through, so presses
    // reach the bar beneath.
    lblPrgFilmei->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblPrgFilmei->setContentsMargins(5, 0, 0, 0);
    barLayout->addWidget(lblPrgFilmei);
    seek->addWidget(TrackBar1);
    seek->addWidget(ProgressBar1);
    strip->addSpacing(5);
    strip->addWidget(pnlSeek);

    QWidget* pnlPie = panel(StatusBar1, "pnlPie");
    pnlPie->setFixedWidth(50);
    Pie1 = named(new VolumeDial(pnlPie), "Pie1");
    Pie1->move(0, 0);
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), pnlPie), "Circle1")->move(3, 44);
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), pnlPie), "Circle2")->move(44, 44);
    strip->addSpacing(5);
    strip->addWidget(pnlPie);

    QWidget* Panel5 = panel(StatusBar1, "Panel5");
    Panel5->setFixedWidth(50);
    pbarVolL = named(new QProgressBar(Panel5), "pbarVolL");
    pbarVolL->setGeometry(0, 0, 50, 23);
    pbarVolR = named(new QProgressBar(Panel5), "pbarVolR");
    pbarVolR->setGeometry(0, 25, 50, 23);
    for (QProgressBar* b : {pbarVolL, pbarVolR}) {
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
    }
    strip->addWidget(Panel5);

    QWidget* pnlPreMei =
        boxPair(StatusBar1, "pnlPreMei", "edPRev", "edPRevTime", &edPRev, &edPRevTime);
    strip->addSpacing(5);
    // The preview name boxes take whatever width is left in the strip.
    strip->addWidget(pnlPreMei, 1);

    // File panel: the playlist above a small preview.
    pnlFile = panel(Splitter2, "pnlFile");
    pnlFile->setMinimumWidth(20);
    // The window filters the file panel's resizes to keep the preview's height in step with the
    // panel's width.
    pnlFile->installEventFilter(this);
    auto* fileLayout = noMargins(new QVBoxLayout(pnlFile));
    QWidget* pnlList = panel(pnlFile, "pnlList");
    auto* listLayout = noMargins(new QVBoxLayout(pnlList));
    QWidget* pnlUpDown = panel(pnlList, "pnlUpDown");
    pnlUpDown->setFixedHeight(25);
    auto* upDown = noMargins(new QHBoxLayout(pnlUpDown));
    btnNowi = named(new PressButton(QStringLiteral("Now"), pnlUpDown), "btnNowi");
    btnUp = named(new PressButton(QStringLiteral("Up"), pnlUpDown), "btnUp");
    btnUp->setCheckable(true);
    btnDown = named(new PressButton(QStringLiteral("Down"), pnlUpDown), "btnDown");
    for (PressButton* b : {btnNowi, btnUp, btnDown}) {
        b->setFixedSize(40, 25);
        upDown->addWidget(b);
    }
    upDown->addStretch(1);
    listLayout->addWidget(pnlUpDown);
    ListBox1 = named(new PlaylistView(pnlList), "ListBox1");
    // The view shows the playlist's model and shares its selection model, so a selection made
    // through m_playlist shows in the view.
    ListBox1->setModel(m_playlist.model());
    ListBox1->setSelectionModel(m_playlist.selectionModel());
    listLayout->addWidget(ListBox1, 1);
    fileLayout->addWidget(pnlList, 1);
    pnlPView = panel(pnlFile, "pnlPView");
    auto* pviewLayout = noMargins(new QVBoxLayout(pnlPView));
    MediaPlayerControl_pre =
        named(m_services.backend.createView(*MediaPlayer_pre, pnlPView), "MediaPlayerControl_pre");
    pviewLayout->addWidget(MediaPlayerControl_pre);
    fileLayout->addWidget(pnlPView);

    Splitter2->addWidget(pnlMain);
    Splitter2->addWidget(pnlFile);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // pnlMain takes all extra width, and the split starts at 780 to 200 pixels.
    Splitter2->setSizes({780, 200});

    // The snapshot view lies over the top-left corner of the client area.
    MediaPlayerControl_snap =
        named(m_services.backend.createView(*MediaPlayer_snap, Panel1), "MediaPlayerControl_snap");
    // Outside any layout, the view keeps this fixed place and size; raise lifts it above
    // Splitter2, which was made earlier in the same panel.
    MediaPlayerControl_snap->setGeometry(0, 0, 450, 320);
    MediaPlayerControl_snap->raise();
}

void TFormKaspo1::FormCreate() {
    setAcceptDrops(true);
    hintSet();
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(programIcon()));
    MediaPlayerControl_snap->hide();
    // Only .mp4 is registered, so the open filter built from the list offers that one type.
    m_mediaTypes.add({QStringLiteral(".mp4"), QStringLiteral("mp4 Files"), MediaKind::Video});
    m_playControl->setOpenFilter(m_mediaTypes.filterString());
    // Sets the preview height once, before any resize of the file panel arrives.
    pnlFileResize();
}

void TFormKaspo1::hintSet() {
    btnFileOpen->setToolTip(QStringLiteral(
        "左クリック:ファイルオープン、右クリック:フォルダオープン、中クリック:About表示"));
    btnStopPlay->setToolTip(QStringLiteral("ストップ/プレイ、中ボタン:ファイル情報"));
    TrackBar1->setToolTip(QStringLiteral("再生位置変更(クリック or ドラッグ)"));
    ProgressBar1->setToolTip(
        QStringLiteral("再生位置変更(クリック=メイン画面、マウスホバー=サブ画面)"));
    edNow->setToolTip(QStringLiteral("現在の時間"));
    edNagasa->setToolTip(QStringLiteral("全体の時間"));
    Pie1->setToolTip(QStringLiteral("音量調整, ホイール(10)+Shift:30,Ctrl:60,Alt:5)"));
    edPRev->setToolTip(QStringLiteral("プレビューファイル名"));
    edPRevTime->setToolTip(QStringLiteral("プレビューシークタイム"));
    ListBox1->setToolTip(QStringLiteral(
        "左クリック:ファイル選択＆再生(Shiftでファイル名表示)、右クリック:選択項目を外す、中ク"
        "リック:プレイリストをクリア"));
    btnSnap->setToolTip(QStringLiteral(
        "左クリック:原寸大スナップショット、右クリック:縮小スナップショット、中クリック:縮小スナ"
        "ップ画像の大きさ設定"));
    btnChap->setToolTip(QStringLiteral("左クリック:連続スナップショット設定(現在位置から)"
                                       "、右クリック:20分割チャプター(最初から)"));
    ctbrStep->setToolTip(QStringLiteral("プレイステップ間隔"));
    btnView->setToolTip(QStringLiteral("サブフォーム表示"));
    btnDown->setToolTip(QStringLiteral("選択ファイルを下へ"));
    btnNowi->setToolTip(QStringLiteral("現ファイルをハイライト"));
    pbarVolL->setToolTip(QStringLiteral("音量 L"));
    pbarVolR->setToolTip(QStringLiteral("音量 R"));
}

void TFormKaspo1::pnlFileResize() {
    // Example: a panel 200 pixels wide gives 200 × 0.5625 = 112.5, which lround rounds away from
    // zero to 113.
    pnlPView->setFixedHeight(static_cast<int>(std::lround(pnlFile->width() * 0.5625)));
}

bool TFormKaspo1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlFile && event->type() == QEvent::Resize)
        pnlFileResize();
    // The base filter passes the event on, so nothing is consumed.
    return QWidget::eventFilter(watched, event);
}

void TFormKaspo1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads settings and queues the first start. Any later show does nothing
    // more.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFormKaspo1::FormShow() {
    // Step and volume get defaults first, and the settings read next may replace them.
    m_state.stepSeconds = 0;
    m_state.volumeLevel = 0.5f;
    m_startBlocked = !iniYomu();
    // iniYomu returns false only when the list file fails to load. Then nothing below runs and no
    // first start is queued.
    if (m_startBlocked)
        return;
    m_state.preFile.clear();
    timMain.stop();
    timSub.stop();
    timTrack.stop();
    m_state.sliderGuard = 0;
    // The players need the views on screen before they load video, so the
    // first start runs once the window has been shown.
    QMetaObject::invokeMethod(this, &TFormKaspo1::startFirst, Qt::QueuedConnection);
}

bool TFormKaspo1::iniYomu() {
    IniFile ini;
    // A settings file that fails to load only logs a warning, and readSettings still runs on
    // whatever the IniFile holds.
    if (!ini.load(m_services.files.iniPath))
        qWarning("settings file %s: %s", qPrintable(m_services.files.iniPath),
                 qPrintable(ini.errorString()));
    const StoredSettings stored = readSettings(ini, m_services.locale);

    // The saved bounds are the outer ones, frame included: the client area
    // goes inside the frame the window manager is about to add.
    m_frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // A null frame, as before the window manager has framed the window, falls back to the expected
    // margins.
    if (m_frame.isNull())
        m_frame = expectedFrameMargins(this);
    // Outer height less client height less 7, from the frame the window
    // manager adds.
    m_state.titleBarOffset = m_frame.top() + m_frame.bottom() - 7;
    const QRect outer(stored.left, stored.top, stored.width, stored.height);
    // Example: stored bounds at (100, 50) sized 800 x 600, with frame margins 8, 30, 8, 8 (left,
    // top, right, bottom), give a client area at (108, 80) sized 784 x 562.
    setGeometry(QRect(outer.topLeft() + QPoint(m_frame.left(), m_frame.top()),
                      outer.size().shrunkBy(m_frame)));

    // An empty stored value gives an empty playlist, and a list file loaded below replaces these
    // entries.
    m_playlist.setEntries(stored.listItems.isEmpty() ? QStringList{}
                                                     : QStringList{stored.listItems});
    m_state.snapHaba = stored.snapHaba;
    m_state.snapTaka = stored.snapTaka;
    m_state.volumeLevel = stored.volumeLevel;
    // The dial angle is the volume times 270 degrees, so 0.5 gives 135.
    setDialRotation(m_state.volumeLevel * 270.0f);
    m_state.stepSeconds = stored.stepSeconds;
    // Unless the box already holds this value, setValue fires its change handler, which copies the
    // value back and starts or stops timTrack.
    ctbrStep->setValue(m_state.stepSeconds);

    const ListFile::ReadResult list = ListFile::load(m_services.files.listPath);
    switch (list.status) {
    case ListFile::Status::Loaded:
        m_playlist.setEntries(list.content.entries);
        // The encoding read with the list is kept so that iniKaku writes the list back in the same
        // encoding.
        m_listEncoding = list.content.encoding;
        return true;
    case ListFile::Status::Missing:
        // A missing list file is not an error, and the entries from the settings stay.
        return true;
    case ListFile::Status::Failed:
        m_services.dialogs.errorReport(list.errorString);
        return false;
    }
    // Reached only by a status outside the three cases.
    return true;
}

// Gives the outer bounds that iniKaku stores, the reverse of the frame removal in iniYomu.
QRect TFormKaspo1::outerBounds() const {
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = m_frame; // closed before Qt has seen the frame
    return geometry().marginsAdded(frame);
}

void TFormKaspo1::startFirst() {
    // A file given on the command line wins over the playlist. Otherwise the last playlist entry
    // is selected and started, and an empty playlist starts nothing.
    if (!m_services.commandLineFile.isEmpty()) {
        m_playControl->setFile(m_services.commandLineFile);
    } else if (!m_playlist.isEmpty()) {
        m_playlist.select(m_playlist.count() - 1);
        m_state.playIndex = m_playlist.count() - 1;
        m_playControl->lctStart(m_state.playIndex);
    }
    // started is emitted in every case, whether a file started or not.
    emit started();
}

void TFormKaspo1::closeEvent(QCloseEvent* event) {
    // When saving fails the close is ignored, so the window stays open and closed is not emitted.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

bool TFormKaspo1::FormCloseQuery() {
    if (m_form2)
        m_form2->hide();
    return iniKaku();
}

bool TFormKaspo1::iniKaku() {
    const QString& iniPath = m_services.files.iniPath;
    // One message serves every failed step, filled with the path that failed.
    const QString cannotWrite = QStringLiteral("%1 に書き込めません");
    IniFile ini;
    // The settings file must load before it is rewritten. If it does not, nothing is written and
    // the close is refused.
    if (!ini.load(iniPath)) {
        m_services.dialogs.errorReport(cannotWrite.arg(iniPath));
        return false;
    }
    StoredSettings stored;
    const QRect bounds = outerBounds();
    stored.top = bounds.top();
    stored.left = bounds.left();
    stored.height = bounds.height();
    stored.width = bounds.width();
    stored.snapHaba = m_state.snapHaba;
    stored.snapTaka = m_state.snapTaka;
    stored.volumeLevel = m_state.volumeLevel;
    stored.stepSeconds = m_state.stepSeconds;
    writeSettings(ini, stored, m_services.locale);
    if (!ini.save()) {
        qWarning("settings file %s: %s", qPrintable(iniPath), qPrintable(ini.errorString()));
        m_services.dialogs.errorReport(cannotWrite.arg(iniPath));
        return false;
    }
    QString error;
    // The playlist is written only after the settings file has been saved. Each failure logs the
    // detail and shows the user only the path.
    if (!ListFile::save(m_services.files.listPath, m_playlist.entries(), m_listEncoding, &error)) {
        qWarning("playlist file %s: %s", qPrintable(m_services.files.listPath), qPrintable(error));
        m_services.dialogs.errorReport(cannotWrite.arg(m_services.files.listPath));
        return false;
    }
    return true;
}

void TFormKaspo1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        // One local file among the dragged URLs is enough to accept the drag, and the other URLs
        // are dropped later in dropEvent.
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TFormKaspo1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // A drop with no local file is left unaccepted and reaches nothing.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    m_playControl->dropFiles(paths);
}

void TFormKaspo1::ctbrStepChange() {
    m_state.stepSeconds = ctbrStep->value();
    // A step of 0 stops timTrack. Any other value starts it, and start restarts it if it is
    // already running.
    if (m_state.stepSeconds != 0)
        timTrack.start();
    else
        timTrack.stop();
}

void TFormKaspo1::hideChapterImages() {
    if (m_form5)
        m_form5->pnlImage()->hide();
}

void TFormKaspo1::setFileLabel(const QString& name) {
    lblPrgFilmei->setText(name);
}

void TFormKaspo1::resetSeekRange(double maxSeconds) {
    // Example: 95.4321 seconds gives lround(95432.1) = 95432 units for both the slider and the
    // bar.
    const int max = static_cast<int>(std::lround(maxSeconds * kSliderUnitsPerSecond));
    TrackBar1->setRange(0, max);
    TrackBar1->setValue(0);
    ProgressBar1->setRange(0, max);
    ProgressBar1->setValue(0);
}

void TFormKaspo1::applyPlayStep() {
    // Reapplies the step box's current value to the state and to timTrack.
    ctbrStepChange();
}

void TFormKaspo1::setDialRotation(float degrees) {
    Pie1->setRotation(degrees);
}

QLineEdit& TFormKaspo1::totalTimeBox() {
    return *edNagasa;
}

void TFormKaspo1::scrollListHome() {
    ListBox1->horizontalScrollBar()->setValue(ListBox1->horizontalScrollBar()->minimum());
}

void TFormKaspo1::showAbout() {
    // Nothing happens when no about window was given.
    if (m_form3) {
        m_form3->show();
        m_form3->raise();
        m_form3->activateWindow();
    }
}

} // namespace velumo
