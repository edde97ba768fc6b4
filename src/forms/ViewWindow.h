#pragma once

#include "platform/api/IMediaBackend.h"

#include <QWidget>

namespace velumo {

// The view window: shows the player that previews the position under the
// pointer on the seek bar (MediaPlayer_sub), which outlives the window.
class ViewWindow : public QWidget {
    Q_OBJECT
public:
    // `backend` makes the view of `subPlayer`.
    ViewWindow(IMediaBackend& backend, IMediaPlayer& subPlayer, QWidget* parent = nullptr);
    ~ViewWindow() override;
};

} // namespace velumo
