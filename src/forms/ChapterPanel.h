#pragma once

#include "platform/api/IDialogs.h"

#include <QImage>
#include <QLocale>
#include <QWidget>

#include <array>

class QPlainTextEdit;

namespace velumo {

class ThumbnailView;

// The chapter panel: twenty thumbnails in four rows of five with a time list
// (one line per thumbnail, outside the visible area). A click on thumbnail
// n asks for a jump to line n; the tool bar's button asks for the grid to be
// saved. Closing asks first; closing only hides the panel, which keeps its
// thumbnails and time list.
class ChapterPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnails = 20;

    // `dialogs` asks the closing question (none: closing asks nothing);
    // `locale` writes the time list.
    ChapterPanel(IDialogs* dialogs, const QLocale& locale, QWidget* parent = nullptr);

    // The image area with the thumbnails; hidden whenever a new file starts.
    QWidget* imagePanel() const { return m_imagePanel; }

    // Thumbnail `index` (0..19) shows `picture` scaled to fit; its time in
    // seconds becomes the time list's new last line.
    void setPicture(int index, const QImage& picture, float seconds);
    void clearTimes();
    // The time list's lines; empty when it is empty.
    QStringList timeLines() const;
    // Whether the image area shows at least one thumbnail; it shows none
    // while it is hidden (a new file has started since the last run).
    bool showsThumbnails() const;
    // The thumbnail grid, 650 x 440, as the panel draws it; a null image
    // while it shows no thumbnails.
    QImage gridPicture();
    // The picture thumbnail `index` holds; null when none was set.
    QImage picture(int index) const;

    // Shows the image area and the panel, in its normal state.
    void showPanel();

signals:
    // Thumbnail `viewNumber` (1..20) was clicked.
    void thumbnailClicked(int viewNumber);
    void saveRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    IDialogs* m_dialogs = nullptr;
    QLocale m_locale;
    QWidget* m_imagePanel = nullptr;
    QPlainTextEdit* m_timeList = nullptr;
    std::array<ThumbnailView*, kThumbnails> m_views{};
};

// A thumbnail: shows its picture scaled to fit, proportions kept; reports a
// click.
class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_pressed = false;
};

} // namespace velumo
