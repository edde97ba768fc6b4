#pragma once

#include "IMediaBackend.h"
#include "MpvView.h"

namespace velumo {

// Media back end on libmpv: MpvPlayer players shown by MpvView views.
class MpvBackend final : public IMediaBackend {
public:
    // `renderApi` is used for every view made (Auto: OpenGL where the
    // platform provides it).
    explicit MpvBackend(MpvView::RenderApi renderApi = MpvView::RenderApi::Auto);

    // Never null; a player whose mpv core failed is valid as an object but
    // loads nothing (the reason is logged).
    std::unique_ptr<IMediaPlayer> createPlayer(const QString& name) override;

    // `player` must have been made by an MpvBackend and have no view yet;
    // otherwise the reason is logged and null is returned.
    QWidget* createView(IMediaPlayer& player, QWidget* parent) override;

private:
    MpvView::RenderApi m_renderApi;
};

} // namespace velumo
