#pragma once

#include "IMediaBackend.h"

#include <QWidget>
#include <memory>

namespace velumo {

// The view window: previews the position under the pointer on the seek bar
// in its own player. Owns MediaPlayer_sub.
class ViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit ViewWindow(IMediaBackend& backend, QWidget* parent = nullptr);
    ~ViewWindow() override;

    IMediaPlayer& subPlayer() { return *m_subPlayer; }

private:
    std::unique_ptr<IMediaPlayer> m_subPlayer;
};

} // namespace velumo
