#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace velumo {

// Follows one loadfile request through mpv's events to its outcome: the
// entry that plays, or why none does. mpv gives a file its own playlist
// entry; a playlist file (m3u, m3u8) ends with a redirect and mpv then starts
// the list's entries in order, so the first entry that loads is the one
// awaited, and an entry that fails hands over to the next. Events may come
// before the command's reply names the entry.
//
// Knows no libmpv: the player feeds it entry ids and end reasons. Events
// given after the outcome is known are ignored.
class MpvLoadResolver {
public:
    // Why a local `path` cannot play at all, checked before mpv is asked;
    // empty when it may. A name that exists but is no regular file (a FIFO,
    // a device) is never opened: mpv would wait on it. A local .m3u/.m3u8
    // list plays only if, following its entries depth first, one is a
    // network address or an existing regular file that is no list; an entry
    // that leads back to a list on the way (a list naming itself, two naming
    // each other) leads nowhere. A file:// URL names the local file it
    // encodes (percent-decoded, its bytes kept); other addresses, and file
    // URLs naming a host, are not checked and may play. Reads list files, at
    // most kListBytes each.
    static QString localDeadEnd(const QString& path);
    static constexpr qint64 kListBytes = qint64{4} * 1024 * 1024;

    enum class Outcome { Waiting, Loaded, Failed };

    // How mpv ended an entry.
    enum class EndKind {
        Redirect, // a playlist file handing over to its entries
        Error,    // the entry could not be played
        Other,    // stopped, or ended before it was loaded
    };

    // `serial` tells this request from later ones; `path` is the file asked
    // for.
    MpvLoadResolver(std::uint64_t serial, const QString& path) : m_serial(serial), m_path(path) {}

    std::uint64_t serial() const { return m_serial; }
    const QString& path() const { return m_path; }
    Outcome outcome() const { return m_outcome; }
    bool waiting() const { return m_outcome == Outcome::Waiting; }
    // The entry that loaded; meaningful once the outcome is Loaded.
    std::int64_t entryId() const { return m_entryId; }
    // Why the load failed; meaningful once the outcome is Failed.
    const QString& failure() const { return m_failure; }

    // The loadfile command's reply named entry `entryId` (negative: none,
    // which fails the load).
    void replied(std::int64_t entryId);
    // The load failed for `reason` (the command was refused).
    void fail(const QString& reason);
    // mpv started entry `entryId`.
    void started(std::int64_t entryId);
    // Entry `entryId` finished loading.
    void fileLoaded(std::int64_t entryId);
    // Entry `entryId` ended; `reason` is the text a failure reports.
    void ended(std::int64_t entryId, EndKind kind, const QString& reason);
    // mpv has nothing left to start.
    void idle();

private:
    struct End {
        std::int64_t entryId;
        EndKind kind;
        QString reason;
    };

    void resolve();

    std::uint64_t m_serial;
    QString m_path;
    // Entry awaited: from the reply, then (a playlist file) each entry mpv
    // starts in its place; -1 until known.
    std::int64_t m_entryId = -1;
    // The file was a playlist: the entry after `m_redirectedFrom` that mpv
    // starts is awaited next.
    bool m_following = false;
    std::int64_t m_redirectedFrom = -1;
    std::vector<std::int64_t> m_started;
    std::vector<std::int64_t> m_loaded;
    std::vector<End> m_ends;
    Outcome m_outcome = Outcome::Waiting;
    QString m_failure;
};

} // namespace velumo
