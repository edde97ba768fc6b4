/*
 * Builds the chapter panel window and its thumbnails. The constructor places a tool bar, a status
 * bar and an image area that holds a time list and twenty ThumbnailView widgets in a five-column
 * grid. Each view's click becomes its 1-based number, read from its object name. setPicture()
 * fills one view and appends a time line, gridPicture() captures the visible grid as one image,
 * and closeEvent() asks through the dialogs interface before the window may close.
 */
#include "forms/ChapterPanel.h"

#include "forms/WindowHelpers.h"
#include "snapshots/ChapterCommands.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>

#include <algorithm>

namespace velumo {

namespace {

constexpr int kColumns = 5;
// Five columns and four rows of these 130 x 110 cells make up the 650 x 440 grid that
// gridPicture() captures.
constexpr QSize kThumbSize(130, 110);

} // namespace

ThumbnailView::ThumbnailView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kThumbSize);
}

void ThumbnailView::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void ThumbnailView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is scaled to fit the cell with its proportions kept and is centred in it. For
    // example, 1920 x 1080 becomes 130 x 73, which leaves about 18 pixels above and below.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    painter.drawImage(target, m_picture);
}

void ThumbnailView::mousePressEvent(QMouseEvent* event) {
    // A press with any button other than the left one clears the flag, so a release counts only
    // after a left press.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ThumbnailView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A click needs a left press followed by a left release inside the view; dragging out before
    // releasing cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

ChapterPanel::ChapterPanel(IDialogs* dialogs, const QLocale& locale, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_locale(locale) {
    setUpToolWindow(
        this, QStringLiteral("Form5"),
        QStringLiteral("Velumo チャプターパネル　サムネイルクリックでそのチャプターへスキップ"),
        QSize(650, 490));

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setGeometry(0, 0, 650, 25);
    auto* save = new QPushButton(QStringLiteral("画像として保存"), toolBar);
    save->setObjectName(QStringLiteral("btnImageHozon"));
    save->setGeometry(0, -5, 105, 30);
    save->setToolTip(QStringLiteral("このチャプターパネルを1枚の画像として保存します(スキップ情報は"
                                    "保存されません)"));
    save->setFocusPolicy(Qt::NoFocus);
    connect(save, &QPushButton::clicked, this, &ChapterPanel::saveRequested);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(true);
    statusBar->setGeometry(0, 490 - 24, 650, 24);

    m_imagePanel = new QWidget(this);
    m_imagePanel->setObjectName(QStringLiteral("pnlImage"));
    m_imagePanel->setGeometry(0, 25, 650, 441);

    m_timeList = new QPlainTextEdit(m_imagePanel);
    m_timeList->setObjectName(QStringLiteral("Memo1"));
    // The list is placed at x 680, to the right of the 650-pixel-wide image area, so it stays out
    // of view.
    m_timeList->setGeometry(680, 8, 201, 417);
    m_timeList->setFocusPolicy(Qt::NoFocus);

    for (int i = 0; i < kThumbnails; ++i) {
        auto* view = new ThumbnailView(m_imagePanel);
        view->setObjectName(QStringLiteral("img%1").arg(i + 1));
        // Views are placed row by row: view i sits in column i % 5 and row i / 5, so i = 7 lands
        // at (260, 110).
        view->move((i % kColumns) * kThumbSize.width(), (i / kColumns) * kThumbSize.height());
        // mid(3, 2) takes the digits after "img", so "img7" gives 7 and "img20" gives 20.
        connect(view, &ThumbnailView::clicked, this, [this, view] {
            // The view's number is written in its name after "img".
            emit thumbnailClicked(view->objectName().mid(3, 2).toInt());
        });
        m_views[static_cast<std::size_t>(i)] = view;
    }
}

void ChapterPanel::setPicture(int index, const QImage& picture, float seconds) {
    // An index outside 0..19 changes nothing, not even the time list.
    if (index < 0 || index >= kThumbnails)
        return;
    m_views[static_cast<std::size_t>(index)]->setPicture(picture);
    // Lines are appended in the order of the calls, not in the order of the indices.
    m_timeList->appendPlainText(chapterTimeLine(seconds, m_locale));
}

void ChapterPanel::clearTimes() {
    m_timeList->clear();
}

QStringList ChapterPanel::timeLines() const {
    const QString text = m_timeList->toPlainText();
    // Splitting an empty text would give one empty line, hence the explicit empty list.
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

bool ChapterPanel::showsThumbnails() const {
    // A hidden image area counts as showing nothing, even while its views still hold pictures.
    if (m_imagePanel->isHidden())
        return false;
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const ThumbnailView* view) { return !view->picture().isNull(); });
}

QImage ChapterPanel::gridPicture() {
    if (!showsThumbnails())
        return {};
    const QSize gridSize(kColumns * kThumbSize.width(), 4 * kThumbSize.height());
    // Only the grid's top-left area is grabbed, which leaves out the time list to its right; the
    // result is converted to 32-bit RGB without alpha.
    QImage grid = m_imagePanel->grab(QRect(QPoint(0, 0), gridSize))
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    // On a scaled screen the grab has device pixels.
    if (grid.size() != gridSize)
        grid = grid.scaled(gridSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The ratio is reset so that the image reports its pixel size, 650 x 440, as its logical size.
    // At a ratio of 2, a 1300 x 880 grab has already been scaled down above.
    grid.setDevicePixelRatio(1.0);
    return grid;
}

QImage ChapterPanel::picture(int index) const {
    if (index < 0 || index >= kThumbnails)
        return {};
    return m_views[static_cast<std::size_t>(index)]->picture();
}

void ChapterPanel::showPanel() {
    m_imagePanel->show();
    // Clears the minimised and maximised flags, so the panel comes back in its normal state before
    // it is shown and raised.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
}

void ChapterPanel::closeEvent(QCloseEvent* event) {
    // Without a dialogs object the close is accepted at once; otherwise any answer other than Yes
    // keeps the panel open.
    if (m_dialogs && m_dialogs->message(MessageKind::Confirmation,
                                        QStringLiteral("チャプターパネルを閉じますがいいですか？"),
                                        {MessageButton::Yes, MessageButton::No},
                                        MessageButton::Yes) != MessageButton::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace velumo
