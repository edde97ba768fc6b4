#include "platform/MpvLoadResolver.h"

#include <algorithm>

namespace velumo {

void MpvLoadResolver::replied(std::int64_t entryId) {
    if (!waiting())
        return;
    if (entryId < 0) {
        fail(QStringLiteral("mpv named no playlist entry"));
        return;
    }
    m_entryId = entryId;
    resolve();
}

void MpvLoadResolver::fail(const QString& reason) {
    if (!waiting())
        return;
    m_outcome = Outcome::Failed;
    m_failure = reason;
}

void MpvLoadResolver::started(std::int64_t entryId) {
    if (!waiting())
        return;
    m_started.push_back(entryId);
    resolve();
}

void MpvLoadResolver::fileLoaded(std::int64_t entryId) {
    if (!waiting())
        return;
    m_loaded.push_back(entryId);
    resolve();
}

void MpvLoadResolver::ended(std::int64_t entryId, EndKind kind, const QString& reason) {
    if (!waiting())
        return;
    m_ends.push_back({entryId, kind, reason});
    resolve();
}

void MpvLoadResolver::idle() {
    // Nothing left to start: a playlist none of whose entries played.
    if (waiting() && m_following)
        fail(QStringLiteral("it is a playlist none of whose entries plays"));
}

void MpvLoadResolver::resolve() {
    while (waiting()) {
        if (m_following) {
            // mpv starts the playlist's entries in order, after the entry
            // that redirected (or failed); their ids are larger.
            std::int64_t next = -1;
            for (std::int64_t id : m_started) {
                if (id > m_redirectedFrom && (next < 0 || id < next))
                    next = id;
            }
            if (next < 0)
                return;
            m_following = false;
            m_entryId = next;
        }
        if (m_entryId < 0)
            return;
        const auto end = std::find_if(m_ends.begin(), m_ends.end(),
                                      [&](const End& e) { return e.entryId == m_entryId; });
        if (end == m_ends.end()) {
            if (std::find(m_loaded.begin(), m_loaded.end(), m_entryId) != m_loaded.end())
                m_outcome = Outcome::Loaded;
            return;
        }
        // A playlist file hands over to its entries; an entry of one that
        // fails hands over to the next.
        const bool inPlaylist = m_redirectedFrom >= 0;
        if (end->kind == EndKind::Redirect || (inPlaylist && end->kind == EndKind::Error)) {
            m_following = true;
            m_redirectedFrom = m_entryId;
            m_entryId = -1;
            continue;
        }
        m_outcome = Outcome::Failed;
        m_failure = end->reason;
    }
}

} // namespace velumo
