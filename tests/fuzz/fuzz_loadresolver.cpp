// The resolver of a load (a file, or an .m3u/.m3u8 playlist whose entries mpv
// starts in turn) fed any sequence of mpv's events for it. Each event is
// read from the input as an operation byte, then an entry id and an end kind
// where the event has them; the command's reply or refusal comes at most
// once, as from mpv.

#include "FuzzCheck.h"
#include "platform/mpv/MpvLoadResolver.h"

#include <QSet>

#include <fuzzer/FuzzedDataProvider.h>

using namespace velumo;

namespace {

using EndKind = MpvLoadResolver::EndKind;
using Outcome = MpvLoadResolver::Outcome;

const QString kReasons[] = {QStringLiteral("loading failed"),
                            QStringLiteral("unrecognized file format"),
                            QStringLiteral("no audio or video data played")};

struct Fed {
    std::int64_t replied = -1;
    bool answered = false; // replied or refused
    bool refused = false;
    bool redirected = false;
    QSet<std::int64_t> loaded;
    QSet<std::int64_t> ended;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    MpvLoadResolver load(7, QStringLiteral("/media/list.m3u8"));
    Fed fed;
    while (input.remaining_bytes() > 0) {
        const Outcome before = load.outcome();
        const std::int64_t entryBefore = load.entryId();
        const QString failureBefore = load.failure();
        const bool waiting = load.waiting();

        const int op = input.ConsumeIntegralInRange(0, 5);
        const std::int64_t id = input.ConsumeIntegralInRange<std::int64_t>(-2, 6);
        switch (op) {
        case 0:
            if (fed.answered)
                continue;
            fed.answered = true;
            if (waiting) {
                fed.replied = id;
                fed.refused = id < 0;
            }
            load.replied(id);
            break;
        case 1:
            if (fed.answered)
                continue;
            fed.answered = true;
            fed.refused = fed.refused || waiting;
            load.fail(kReasons[0]);
            break;
        case 2:
            load.started(id);
            break;
        case 3:
            if (waiting)
                fed.loaded.insert(id);
            load.fileLoaded(id);
            break;
        case 4: {
            const auto kind = static_cast<EndKind>(input.ConsumeIntegralInRange(0, 2));
            if (waiting) {
                fed.ended.insert(id);
                fed.redirected = fed.redirected || kind == EndKind::Redirect;
            }
            load.ended(id, kind, kReasons[input.ConsumeIntegralInRange(0, 2)]);
            break;
        }
        default:
            load.idle();
            break;
        }

        // An outcome, once known, stays.
        if (!waiting) {
            FUZZ_CHECK(load.outcome() == before);
            FUZZ_CHECK(load.entryId() == entryBefore && load.failure() == failureBefore);
        }
        switch (load.outcome()) {
        case Outcome::Loaded:
            FUZZ_CHECK(load.entryId() >= 0);
            FUZZ_CHECK(fed.loaded.contains(load.entryId()));
            FUZZ_CHECK(!fed.ended.contains(load.entryId()));
            // Without a playlist the entry is the one the reply named.
            if (!fed.redirected)
                FUZZ_CHECK(load.entryId() == fed.replied);
            break;
        case Outcome::Failed:
            FUZZ_CHECK(!load.failure().isEmpty());
            break;
        case Outcome::Waiting:
            break;
        }
        // The entry named by the reply that loaded and has not ended plays.
        if (fed.replied >= 0 && !fed.refused && fed.loaded.contains(fed.replied) &&
            !fed.ended.contains(fed.replied)) {
            FUZZ_CHECK(load.outcome() == Outcome::Loaded && load.entryId() == fed.replied);
        }
    }
    return 0;
}
