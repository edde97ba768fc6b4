#pragma once

#include "platform/api/IClipboard.h"

namespace velumo {

// A clipboard in memory; `failing` makes every write fail.
class FakeClipboard final : public IClipboard {
public:
    bool setImage(const QImage& image) override {
        if (failing || image.isNull())
            return false;
        ++writes;
        m_image = image;
        return true;
    }
    QImage image() const override { return m_image; }

    bool failing = false;
    int writes = 0;

private:
    QImage m_image;
};

} // namespace velumo
