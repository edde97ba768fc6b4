#pragma once

#include <QImage>

namespace velumo {

// The system clipboard. GUI thread.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Replaces the clipboard's content with `image`. False when the
    // clipboard cannot be used.
    virtual bool setImage(const QImage& image) = 0;
    // The clipboard's picture; null when it holds none.
    virtual QImage image() const = 0;
};

} // namespace velumo
