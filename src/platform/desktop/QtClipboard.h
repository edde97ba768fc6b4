#pragma once

#include "platform/api/IClipboard.h"

namespace velumo {

// IClipboard on QGuiApplication's clipboard.
class QtClipboard final : public IClipboard {
public:
    bool setImage(const QImage& image) override;
    QImage image() const override;
};

} // namespace velumo
