/*
 * Makes mpv players and their views. A view is refused for a player made by another back end, or
 * for one that already reports a frame sink.
 */
#include "platform/mpv/MpvBackend.h"

#include "platform/mpv/MpvHandle.h"
#include "platform/mpv/MpvPlayer.h"
#include "platform/mpv/MpvView.h"

namespace velumo {

MpvBackend::MpvBackend(MpvRenderer::Api renderApi) : m_renderApi(renderApi) {}

std::unique_ptr<IMediaPlayer> MpvBackend::createPlayer(const QString& name, PlayerProfile profile) {
    MpvPlayer::Config config;
    config.profile = profile;
    // Without a fixed API, each player gets the cheapest one at the moment it is created.
    config.renderApi = m_renderApi.value_or(MpvRenderer::cheapestApi());
    return std::make_unique<MpvPlayer>(name, config);
}

IMediaView* MpvBackend::createView(IMediaPlayer& player, QWidget* parent) {
    auto* mpvPlayer = qobject_cast<MpvPlayer*>(&player);
    if (!mpvPlayer) {
        qCCritical(lcMpv) << "createView: the player was not made by the mpv back end";
        return nullptr;
    }
    if (mpvPlayer->frameSink()) {
        qCCritical(lcMpv) << "createView:" << mpvPlayer->name() << "has a view already";
        return nullptr;
    }
    return new MpvView(*mpvPlayer, parent);
}

} // namespace velumo
