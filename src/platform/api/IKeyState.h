#pragma once

namespace velumo {

// The physical state of keys, wherever the keyboard focus is. GUI thread.
class IKeyState {
public:
    virtual ~IKeyState() = default;
    // Whether the Escape key is held down at this moment.
    virtual bool escapeDown() const = 0;
};

} // namespace velumo
