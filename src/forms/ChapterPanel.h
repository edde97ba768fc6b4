#pragma once

#include <QWidget>

namespace velumo {

// The chapter panel.
class ChapterPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChapterPanel(QWidget* parent = nullptr);

    // The image area with the thumbnails; hidden whenever a new file starts.
    QWidget* imagePanel() const { return m_imagePanel; }

private:
    QWidget* m_imagePanel = nullptr;
};

} // namespace velumo
