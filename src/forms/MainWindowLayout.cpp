/*
 * Builds the main window's widget tree: a horizontal splitter with the video panel (the main view
 * over a fixed-height control strip) on the left and the file panel (the playlist over a preview
 * view) on the right, plus a snapshot view laid over the client area's top-left corner.
 * buildLayout is the entry point, and each build method creates its panel, stores the controls it
 * makes in MainWindow's members and returns the panel for its caller to add. Two custom layouts
 * handle the strip's overflow and the file panel's 16:9 preview. setHints reads the members these
 * methods fill, so it must run after buildLayout.
 */
#include "forms/MainWindow.h"

#include "forms/Widgets.h"
#include "forms/widgets/DropDownNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {

// Sets the object name and returns the same pointer, still typed as W, so a widget can be created,
// named and stored in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget* panel(QWidget* parent, const char* name) {
    return named(new QWidget(parent), name);
}

// Read-only and never focused, so neither a click nor Tab puts a cursor in a box that only the
// program writes.
QLineEdit* timeBox(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Returns the same layout so that creating it, clearing its margins and keeping it fit in one
// line.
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
    // The stretch pushes the boxes to the top and bottom edges. In the 50-pixel strip the two
    // 25-pixel boxes fill it exactly, and a taller parent would open a gap between them.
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
        // Example: a row whose minimum is 800 that is given 500 is laid out 800 wide from the same
        // left edge, and its last 300 pixels are clipped. The height passes through unchanged.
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
        // Deletes only the layout items. The widgets they wrap stay with their parent widget.
        while (QLayoutItem* item = FilePanelLayout::takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    // QList::value returns nullptr for an index out of range, which is how QLayout finds the end
    // of the items.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        // An index out of range yields nullptr, which ends the destructor's loop once the list is
        // empty.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    QSize sizeHint() const override {
        // Widths take the maximum and heights add up: a 200x300 list and a 180x100 preview hint
        // 200x400.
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
        // Only the list's minimum height counts. The preview's is ignored, so the preview never
        // forces the window to grow taller.
        if (!m_items.isEmpty())
            minimum.setHeight(m_items.first()->minimumSize().height());
        return minimum;
    }

    void setGeometry(const QRect& rect) override {
        // The base call stores the rectangle, so contentsRect() below is that rectangle minus the
        // margins.
        QLayout::setGeometry(rect);
        // With fewer than two items nothing is placed, and a lone list gets no geometry here.
        if (m_items.size() < 2)
            return;
        const QRect area = contentsRect();
        // Example for a 240-wide area with a list minimum of 150: wanted is 135. At height 500,
        // room is 350, so the preview gets 135 and the list 365. At height 250, room is 100, so
        // the preview gets 100 and the list 150.
        const int wanted = static_cast<int>(std::nearbyint(area.width() * 0.5625));
        // Clamped at 0: when the area is shorter than the list's minimum, the preview gets nothing
        // and the list gets the whole area, even below its minimum.
        const int room = std::max(area.height() - m_items.at(0)->minimumSize().height(), 0);
        const int previewHeight = std::clamp(wanted, 0, room);
        m_items.at(0)->setGeometry(
            QRect(area.x(), area.y(), area.width(), area.height() - previewHeight));
        // The preview sits flush with the bottom edge, directly under the list.
        m_items.at(1)->setGeometry(
            QRect(area.x(), area.y() + area.height() - previewHeight, area.width(), previewHeight));
    }

private:
    QList<QLayoutItem*> m_items;
};

} // namespace

void MainWindow::buildLayout() {
    // The starting client size, kept until the window is given other geometry.
    resize(987, 517);
    auto* root = noMargins(new QVBoxLayout(this));
    clientPanel = panel(this, "Panel1");
    root->addWidget(clientPanel);
    auto* panel1Layout = noMargins(new QHBoxLayout(clientPanel));

    splitter = named(new QSplitter(Qt::Horizontal, clientPanel), "Splitter2");
    splitter->setHandleWidth(7);
    // Non-collapsible children keep at least their minimum width, which is 20 for both panels.
    splitter->setChildrenCollapsible(false);
    panel1Layout->addWidget(splitter);

    splitter->addWidget(buildMainPanel());
    splitter->addWidget(buildFilePanel());
    // On a resize the main panel takes the change and the file panel keeps its width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({780, 200});

    // Needs clientPanel, which was created above.
    buildSnapshotView();
}

// Video area with the control strip along its bottom.
QWidget* MainWindow::buildMainPanel() {
    mainPanel = panel(splitter, "pnlMain");
    // The splitter may narrow either side down to 20; the strip's panels then
    // keep their widths and are cut off at the right.
    mainPanel->setMinimumWidth(20);
    auto* mainLayout = noMargins(new QVBoxLayout(mainPanel));
    mediaPanel = panel(mainPanel, "pnlMedia");
    mediaPanel->setMinimumSize(100, 60);
    auto* mediaLayout = noMargins(new QVBoxLayout(mediaPanel));
    mainView = named(m_views.backend.createView(m_views.mainPlayer, mediaPanel)->widget(),
                     "MediaPlayerControl_main");
    mediaLayout->addWidget(mainView);
    // Stretch 1 gives the media panel all the height beyond the strip's fixed 50.
    mainLayout->addWidget(mediaPanel, 1);
    mainLayout->addWidget(buildControlStrip(mainPanel));
    return mainPanel;
}

QWidget* MainWindow::buildControlStrip(QWidget* parent) {
    controlStrip = panel(parent, "StatusBar1");
    // 50 pixels holds two 25-pixel rows, the shape every panel in the strip is built to.
    controlStrip->setFixedHeight(50);
    // The fixed parts add up to 719 pixels (2+55+110+5+60+5+372+5+50+50+5). A strip narrower than
    // that plus the preview panel's minimum overflows to the right.
    auto* strip = noMargins(new OverflowRowLayout(controlStrip));

    strip->addSpacing(2);
    strip->addWidget(buildOpenPlayPanel(controlStrip));
    strip->addWidget(buildSnapPanel(controlStrip));

    QWidget* timePanel =
        boxPair(controlStrip, "Panel3", "edNow", "edNagasa", &currentTimeBox, &durationBox);
    durationBox->setTextMargins(2, 0, 0, 0);
    timePanel->setFixedWidth(60);
    strip->addSpacing(5);
    strip->addWidget(timePanel);

    strip->addSpacing(5);
    strip->addWidget(buildSeekPanel(controlStrip));
    strip->addSpacing(5);
    strip->addWidget(buildDialPanel(controlStrip));
    strip->addWidget(buildLevelPanel(controlStrip));

    QWidget* previewInfoPanel = boxPair(controlStrip, "pnlPreMei", "edPRev", "edPRevTime",
                                        &previewNameBox, &previewTimeBox);
    strip->addSpacing(5);
    // Stretch 1: the preview info panel takes all the width the fixed panels leave.
    strip->addWidget(previewInfoPanel, 1);
    return controlStrip;
}

QWidget* MainWindow::buildOpenPlayPanel(QWidget* strip) {
    QWidget* openPlayPanel = panel(strip, "Panel2");
    openPlayPanel->setFixedWidth(55);
    auto* p2 = noMargins(new QVBoxLayout(openPlayPanel));
    openButton = named(new PressButton(QStringLiteral("Open"), openPlayPanel), "btnFileOpen");
    playStopButton =
        named(new PressButton(QStringLiteral("Ply/Stp"), openPlayPanel), "btnStopPlay");
    for (PressButton* b : {openButton, playStopButton}) {
        // The two 55x25 buttons, stacked, fill the 50-pixel strip height.
        b->setFixedSize(55, 25);
        p2->addWidget(b);
    }
    return openPlayPanel;
}

QWidget* MainWindow::buildSnapPanel(QWidget* strip) {
    QWidget* snapPanel = panel(strip, "Panel4");
    // The panel has no layout. Its 110 width holds two 55-pixel columns: Snap and Chapt in the top
    // row, the step box and View in the bottom row.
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
    return snapPanel;
}

QWidget* MainWindow::buildSeekPanel(QWidget* strip) {
    QWidget* seekPanel = panel(strip, "pnlSeek");
    seekPanel->setFixedWidth(372);
    auto* seek = noMargins(new QVBoxLayout(seekPanel));
    seekSlider = named(new SeekSlider(seekPanel), "TrackBar1");
    seekSlider->setFixedHeight(27);
    // With tracking off, the slider reports its value only when a drag is released, not at each
    // step of the drag.
    seekSlider->setTracking(false);
    // The range stays empty until showStartedFile sets a file's length in milliseconds.
    seekSlider->setRange(0, 0);
    // The slider's own key step is one second; it leaves Page Up and Page
    // Down to the seek control.
    seekSlider->setSingleStep(1000);
    // A page step of 0 makes Page Up and Page Down move the slider by nothing.
    seekSlider->setPageStep(0);
    seekBar = named(new QProgressBar(seekPanel), "ProgressBar1");
    seekBar->setFixedHeight(22);
    seekBar->setTextVisible(false);
    // Gives the range 0 to 1, so the bar starts as an empty bar instead of a busy one.
    setBarLength(0);
    // The labels are laid inside the bar itself. Being transparent to the mouse lets clicks and
    // hovers reach the bar under them.
    auto* barLayout = noMargins(new QHBoxLayout(seekBar));
    fileNameLabel = named(new QLabel(QStringLiteral("Filename"), seekBar), "lblPrgFilmei");
    fileNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fileNameLabel->setContentsMargins(5, 0, 0, 0);
    speedLabel = named(new QLabel(seekBar), "lblSpeed");
    speedLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    speedLabel->setContentsMargins(5, 0, 0, 0);
    // Hidden until showSpeed receives non-empty text.
    speedLabel->hide();
    barLayout->addWidget(speedLabel);
    barLayout->addWidget(fileNameLabel, 1);
    seek->addWidget(seekSlider);
    seek->addStretch(1);
    seek->addWidget(seekBar);
    return seekPanel;
}

QWidget* MainWindow::buildDialPanel(QWidget* strip) {
    QWidget* dialPanel = panel(strip, "pnlPie");
    dialPanel->setFixedWidth(50);
    volumeDial = named(new VolumeDial(dialPanel), "Pie1");
    volumeDial->move(0, 0);
    // The dial sits at the panel's origin, with the two marks near the bottom corners of the
    // 50-pixel panel.
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), dialPanel), "Circle1")->move(3, 44);
    named(new CircleMark(QColor(0xDD, 0xDD, 0xDD), dialPanel), "Circle2")->move(44, 44);
    return dialPanel;
}

QWidget* MainWindow::buildLevelPanel(QWidget* strip) {
    QWidget* levelPanel = panel(strip, "Panel5");
    levelPanel->setFixedWidth(50);
    levelLeft = named(new QProgressBar(levelPanel), "pbarVolL");
    // The two 23-pixel bars sit at y 0 and y 25, leaving a 2-pixel gap between them.
    levelLeft->setGeometry(0, 0, 50, 23);
    levelRight = named(new QProgressBar(levelPanel), "pbarVolR");
    levelRight->setGeometry(0, 25, 50, 23);
    for (QProgressBar* b : {levelLeft, levelRight}) {
        // showLevels writes values as given. QProgressBar ignores a value outside 0 to 100 and
        // keeps the old one.
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
    }
    return levelPanel;
}

// File panel: the playlist above a small preview.
QWidget* MainWindow::buildFilePanel() {
    filePanel = panel(splitter, "pnlFile");
    filePanel->setMinimumWidth(20);
    auto* fileLayout = new FilePanelLayout(filePanel);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    // The order matters: FilePanelLayout treats item 0 as the list and item 1 as the preview.
    fileLayout->addWidget(buildListPanel(filePanel));
    previewPanel = panel(filePanel, "pnlPView");
    // Its height is the file panel layout's to give.
    previewPanel->setMinimumSize(0, 0);
    auto* pviewLayout = noMargins(new QVBoxLayout(previewPanel));
    previewView = named(m_views.backend.createView(m_views.previewPlayer, previewPanel)->widget(),
                        "MediaPlayerControl_pre");
    pviewLayout->addWidget(previewView);
    fileLayout->addWidget(previewPanel);
    return filePanel;
}

QWidget* MainWindow::buildListPanel(QWidget* parent) {
    QWidget* listPanel = panel(parent, "pnlList");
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
    // Shares the playlist's model and selection model, so a selection made in this view is the one
    // the constructor's currentChanged handler sees.
    playlistView->setModel(m_views.playlist.model());
    playlistView->setSelectionModel(m_views.playlist.selectionModel());
    listLayout->addWidget(playlistView, 1);
    return listPanel;
}

// The snapshot view lies over the top-left corner of the client area.
void MainWindow::buildSnapshotView() {
    snapshotView = named(m_views.backend.createView(m_views.snapshotPlayer, clientPanel)->widget(),
                         "MediaPlayerControl_snap");
    // Placed by hand at 450x320 on the client panel and raised above the splitter, which it
    // overlaps. setUp hides it.
    snapshotView->setGeometry(0, 0, 450, 320);
    snapshotView->raise();
}

void MainWindow::setHints() {
    // Each control read here must already exist, so this must run after buildLayout.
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

} // namespace velumo
