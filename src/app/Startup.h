#pragma once

#include "IInstance.h"

namespace velumo {

struct StartupTiming {
    // How long a start with a file waits for the running player to close
    // (and save) before it goes on regardless.
    int handOverWaitMs = 15000;
    // How long it then tries to take the instance lock over.
    int lockRetryMs = 3000;
};

struct StartupDecision {
    bool runAsPlayer = false; // false: end without showing anything
    bool holdsLock = false;   // this process holds the instance lock
};

// Decides whether this process becomes the player. A first start takes the
// lock. With a player running, a start without a file asks it to come to the
// front and ends; a start with a file asks it to close, waits (bounded) until
// it has gone, takes the lock over and runs. With the lock taken but no
// player answering, the start ends silently. Blocks for at most the waits of
// `timing`; runs before any window exists.
StartupDecision decideStartup(IInstanceLock& lock, IInstanceClient& client, bool hasFile,
                              const StartupTiming& timing = {});

} // namespace velumo
