#pragma once

#include <QWidget>

namespace velumo {

// The chapter panel.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // The image area with the thumbnails; hidden whenever a new file starts.
    QWidget* pnlImage() const { return m_pnlImage; }

private:
    QWidget* m_pnlImage = nullptr;
};

} // namespace velumo
