#pragma once

#include "IMediaPlayer.h"

#include <QString>
#include <memory>

class QWidget;

namespace velumo {

// Makes media players and the views that show their pictures.
class IMediaBackend {
public:
    virtual ~IMediaBackend() = default;

    // A new, empty player. `name` identifies it in log output
    // ("MediaPlayer_main", ...). The caller owns it.
    virtual std::unique_ptr<IMediaPlayer> createPlayer(const QString& name) = 0;

    // A view widget, child of `parent` (which owns it), showing the picture
    // of `player`. Each player has at most one view. Player and view may be
    // destroyed in either order.
    virtual QWidget* createView(IMediaPlayer& player, QWidget* parent) = 0;
};

} // namespace velumo
