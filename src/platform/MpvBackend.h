#pragma once

#include "platform/IMediaBackend.h"
#include "platform/MpvRenderer.h"

namespace velumo {

// Media back end on libmpv: MpvPlayer players shown by MpvView views.
class MpvBackend final : public IMediaBackend {
public:
    // `renderApi` is used for every player made (OpenGL falls back to
    // Software where it cannot be used).
    explicit MpvBackend(MpvRenderer::Api renderApi = MpvRenderer::Api::OpenGL);

    std::unique_ptr<IMediaPlayer> createPlayer(const QString& name, PlayerProfile profile) override;
    IMediaView* createView(IMediaPlayer& player, QWidget* parent) override;

private:
    MpvRenderer::Api m_renderApi;
};

} // namespace velumo
