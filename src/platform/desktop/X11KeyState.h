#pragma once

#include "platform/api/IKeyState.h"

namespace velumo {

// IKeyState from the X server's keymap (XQueryKeymap): the keys physically
// held, whichever window has the focus. Uses Qt's own X connection under the
// xcb platform, otherwise a connection of its own to $DISPLAY; without an X
// server no key reads as held.
class X11KeyState final : public IKeyState {
public:
    X11KeyState();
    ~X11KeyState() override;
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    bool escapeDown() const override;

private:
    void* m_display = nullptr; // Display*
    bool m_ownsDisplay = false;
    unsigned char m_escapeCode = 0;
};

} // namespace velumo
