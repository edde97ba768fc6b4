#pragma once

#include "platform/api/IInstance.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace velumo {

// What the running player's hand-over needs of its window.
struct HandOverHooks {
    // Number of playlist entries.
    std::function<int()> entryCount;
    // Inserts `path` into the playlist before `index` (0..entryCount()).
    std::function<void(int index, const QString& path)> insertEntry;
    // Asks the main window to close as the user would; true when it closed.
    // May run a nested event loop (a message box).
    std::function<bool()> closeWindow;
};

// The running player's side of a burst of starts with files. Every offered
// file goes into the playlist at once, ordered among the files of the same
// burst by when their starts began, and is answered Queued. Once no offer
// has come for `settleMs` (or `maxBatchMs` after the burst began) the window
// is asked to close. If it closes (windowClosed()), the latest start of the
// burst becomes the next player: TakeOverLast when the playlist was saved
// (its file is the last entry), TakeOver when not; the others are answered
// Added. If the window stays open, every start is answered Added: its file
// stays in this player's list and is saved with it. GUI thread only.
class HandOverQueue : public QObject {
    Q_OBJECT
public:
    HandOverQueue(IInstanceServer& server, HandOverHooks hooks, int settleMs = 1000,
                  int maxBatchMs = 5000, QObject* parent = nullptr);

    // To be called when the main window has closed, by whoever asked;
    // `saved` tells whether the playlist was written. Stops the server from
    // listening, so that later starts wait for the next player.
    void windowClosed(bool saved);

private:
    struct Pending {
        quint64 request;
        qint64 stamp;
    };

    void offer(quint64 request, const QString& path, qint64 stamp);
    void settle();

    IInstanceServer& m_server;
    HandOverHooks m_hooks;
    int m_maxBatchMs;
    QTimer m_settle;
    QElapsedTimer m_batchAge;
    QList<Pending> m_batch; // ordered by stamp
    int m_batchStart = 0;   // playlist index of the burst's first place
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace velumo
