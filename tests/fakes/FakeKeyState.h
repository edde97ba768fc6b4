#pragma once

#include "platform/api/IKeyState.h"

namespace velumo {

// Escape reads as held from read number `escapeFromRead` on (1-based; 0:
// never). Counts the reads.
class FakeKeyState final : public IKeyState {
public:
    bool escapeDown() const override {
        ++reads;
        return escapeFromRead > 0 && reads >= escapeFromRead;
    }

    int escapeFromRead = 0;
    mutable int reads = 0;
};

} // namespace velumo
