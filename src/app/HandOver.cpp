/*
 * Gathers files offered by other starts into the playlist as they arrive, each answered Queued at
 * once. The settle timer then calls settle(), which asks the window to close; if the window stays
 * open, every pending start is answered Added. windowClosed() gives the final answers when the
 * window does close. m_closing and m_closed keep offers and timer runs that arrive during
 * closeWindow()'s nested event loop from starting a second close or answering twice.
 */
#include "app/HandOver.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHandOver, "velumo.handover")

namespace velumo {

HandOverQueue::HandOverQueue(IInstanceServer& server, HandOverHooks hooks, int settleMs,
                             int maxBatchMs, QObject* parent)
    : QObject(parent), m_server(server), m_hooks(std::move(hooks)), m_maxBatchMs(maxBatchMs) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &HandOverQueue::settle);
    connect(&server, &IInstanceServer::fileOffered, this, &HandOverQueue::offer);
}

void HandOverQueue::offer(quint64 request, const QString& path, qint64 stamp) {
    if (m_closed)
        return;
    if (m_batch.isEmpty()) {
        // The burst's first playlist index is fixed at its first offer; later offers are placed
        // relative to it.
        m_batchStart = m_hooks.entryCount();
        m_batchAge.start();
    }
    // upper_bound puts equal stamps after the ones already there, keeping arrival order. With
    // stamps 10 and 30 pending, stamp 20 gets rank 1 and goes in at batchStart+1. The clamp holds
    // the index within the current playlist size.
    const auto place = std::upper_bound(m_batch.begin(), m_batch.end(), stamp,
                                        [](qint64 s, const Pending& p) { return s < p.stamp; });
    const int rank = static_cast<int>(place - m_batch.begin());
    m_batch.insert(place, Pending{request, stamp});
    const int index = std::clamp(m_batchStart + rank, 0, m_hooks.entryCount());
    m_hooks.insertEntry(index, path);
    qCDebug(lcHandOver) << "offered" << path << "started at" << stamp << "placed at" << index;
    m_server.answer(request, HandOverAnswer::Queued);
    // During the close's nested loop, offers are still inserted and answered but do not restart
    // the timer.
    if (m_closing)
        return;
    // Each offer restarts the timer unless it is running and the burst is older than maxBatchMs.
    // With 1000 and 5000, offers every 500 ms keep postponing the close until 5 s have passed;
    // after that the running timer fires.
    if (!m_settle.isActive() || !m_batchAge.hasExpired(m_maxBatchMs))
        m_settle.start();
}

void HandOverQueue::settle() {
    if (m_closed || m_closing || m_batch.isEmpty())
        return;
    m_closing = true;
    const bool closed = m_hooks.closeWindow();
    m_closing = false;
    qCDebug(lcHandOver) << "asked the window to close:" << (closed ? "closed" : "stays open");
    // If the window closed, windowClosed() has already answered the batch.
    if (closed || m_closed)
        return;
    for (const Pending& p : std::as_const(m_batch))
        m_server.answer(p.request, HandOverAnswer::Added);
    m_batch.clear();
}

void HandOverQueue::windowClosed(bool saved) {
    if (m_closed)
        return;
    m_closed = true;
    qCDebug(lcHandOver) << "the window has closed; saved:" << saved;
    m_settle.stop();
    m_server.stopListening();
    for (qsizetype i = 0; i < m_batch.size(); ++i) {
        // The start with the latest stamp is the last in the batch, and it becomes the next
        // player.
        const bool successor = i == m_batch.size() - 1;
        m_server.answer(m_batch[i].request, successor ? (saved ? HandOverAnswer::TakeOverLast
                                                               : HandOverAnswer::TakeOver)
                                                      : HandOverAnswer::Added);
    }
    m_batch.clear();
}

} // namespace velumo
