#pragma once

#include "platform/api/IMediaBackend.h"
#include "platform/mpv/MpvRenderer.h"

#include <optional>

namespace velumo {

// Media back end on libmpv: MpvPlayer players shown by MpvView views.
class MpvBackend final : public IMediaBackend {
public:
    // Players draw with the API that costs least on this machine
    // (MpvRenderer::cheapestApi()).
    MpvBackend() = default;
    // `renderApi` is used for every player made (OpenGL falls back to
    // Software where it cannot be used).
    explicit MpvBackend(MpvRenderer::Api renderApi);

    std::unique_ptr<IMediaPlayer> createPlayer(const QString& name, PlayerProfile profile) override;
    IMediaView* createView(IMediaPlayer& player, QWidget* parent) override;

private:
    std::optional<MpvRenderer::Api> m_renderApi;
};

} // namespace velumo
