#pragma once

#include "platform/api/IMediaPlayer.h"
#include "platform/api/IMediaView.h"

#include <QString>
#include <memory>

class QWidget;

namespace velumo {

// Makes media players and the views that show their pictures.
class IMediaBackend {
public:
    virtual ~IMediaBackend() = default;

    // A new, empty player configured for `profile`. `name` identifies it in
    // log output ("MediaPlayer_main", ...). The caller owns it. Never null: a
    // player whose back end cannot start loads nothing (the reason is
    // logged).
    virtual std::unique_ptr<IMediaPlayer> createPlayer(const QString& name,
                                                       PlayerProfile profile) = 0;

    // A view showing the picture of `player`, its widget a child of `parent`
    // (which owns it). Each player has at most one view; null (and a logged
    // reason) for a second view or a player of another back end.
    virtual IMediaView* createView(IMediaPlayer& player, QWidget* parent) = 0;
};

} // namespace velumo
