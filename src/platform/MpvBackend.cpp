/*
 * Makes MpvPlayer players and at most one MpvView per player, with the render API given at
 * construction. It logs and returns null for a player of another back end or one that already has
 * a view.
 */
#include "MpvBackend.h"

#include "MpvHandle.h"
#include "MpvPlayer.h"

namespace velumo {

MpvBackend::MpvBackend(MpvView::RenderApi renderApi) : m_renderApi(renderApi) {}

std::unique_ptr<IMediaPlayer> MpvBackend::createPlayer(const QString& name) {
    return std::make_unique<MpvPlayer>(name);
}

QWidget* MpvBackend::createView(IMediaPlayer& player, QWidget* parent) {
    auto* mpvPlayer = dynamic_cast<MpvPlayer*>(&player);
    if (!mpvPlayer) {
        qCCritical(lcMpv) << "createView: the player was not made by the mpv back end";
        return nullptr;
    }
    if (mpvPlayer->view()) {
        qCCritical(lcMpv) << "createView:" << mpvPlayer->name() << "has a view already";
        return nullptr;
    }
    return new MpvView(*mpvPlayer, parent, m_renderApi);
}

} // namespace velumo
