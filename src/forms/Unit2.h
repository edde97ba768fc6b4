#pragma once

#include "IMediaBackend.h"

#include <QWidget>
#include <memory>

namespace velumo {

// Makes `w` a fixed-size secondary window: close box only, on top of other
// windows, centred on the screen when first shown. Closing it hides it.
void setUpToolWindow(QWidget* w, const QString& objectName, const QString& caption,
                     QSize clientSize);

// The view window: previews the position under the pointer on the seek bar
// in its own player. Owns MediaPlayer_sub.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(IMediaBackend& backend, QWidget* parent = nullptr);
    ~TForm2() override;

    IMediaPlayer& subPlayer() { return *m_subPlayer; }

private:
    std::unique_ptr<IMediaPlayer> m_subPlayer;
};

} // namespace velumo
