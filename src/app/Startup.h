#pragma once

#include "platform/api/IInstance.h"

#include <QString>

namespace velumo {

struct StartupTiming {
    // How long a start waits for a player holding the lock to answer (it may
    // still be starting), and for its first answer to an offered file.
    int answerWaitMs = 30000;
    // How long a start with a file then waits for the running player's final
    // answer (it closes, or keeps running with the file in its list).
    int handOverWaitMs = 15000;
    // How long a start chosen to take over waits for the earlier player's
    // process to end, and then tries to take the instance lock.
    int peerGoneWaitMs = 15000;
    int lockRetryMs = 3000;
    // How long a waiting start must find the lock free before it keeps it:
    // longer than a named successor needs to take it.
    int freeLockClaimMs = 2000;
    // Pause between attempts while waiting.
    int pollMs = 50;
};

struct StartupDecision {
    bool runAsPlayer = false; // false: end without showing anything
    bool holdsLock = false;   // this process holds the instance lock
    // Run as the player, but the lock could not be had yet: keep trying.
    bool lockPending = false;
    // Append and play the command-line file (false: the earlier player has
    // saved it as the last playlist entry, which then plays).
    bool addFile = false;
    int exitCode = 0; // when not running as the player
};

// Decides whether this process becomes the player. A first start takes the
// lock. With a player running (the lock held), a start waits at most
// answerWaitMs for it to answer. Without a file it then asks that player to
// come to the front and ends. With a file it offers the file: the running
// player either keeps running with the file appended to its list (the start
// ends), or closes and names this start its successor (it waits for the
// earlier process to end, takes the lock and runs). A connection that ends
// without an answer starts the decision again. With the lock held and no
// player answering in time, a start without a file ends silently and a start
// with a file ends with exit code 1. Blocks for a bounded time; runs before
// any window exists. `startStamp` orders this start among others
// (processStartStamp()).
StartupDecision decideStartup(IInstanceLock& lock, IInstanceClient& client, const QString& file,
                              qint64 startStamp, const StartupTiming& timing = {});

// When this process was made, in nanoseconds since boot (at the kernel's
// clock-tick resolution): comparable between processes, and in the order a
// launcher started them even when they reach main() in another order.
qint64 processStartStamp();

} // namespace velumo
