#pragma once

#include "platform/api/IWindowSystem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace velumo {

// A window system that raises through Qt alone and answers a frame of its
// own for every window, as a window manager that supports frame requests
// would; `frame` null: as one that does not answer. Records the raises.
class FakeWindowSystem final : public IWindowSystem {
public:
    void bringToFront(QWidget* widget) override {
        raised.append(widget);
        if (QWidget* window = widget ? widget->window() : nullptr) {
            window->raise();
            window->activateWindow();
        }
    }
    QMargins expectedFrameMargins(QWidget* window, int /*timeoutMs*/) override {
        asked.append(window);
        return frame;
    }

    QMargins frame;
    QList<QPointer<QWidget>> raised;
    QList<QPointer<QWidget>> asked;
};

} // namespace velumo
