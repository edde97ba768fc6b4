/*
 * Forwards each of the three termination signals as one byte through a non-blocking pipe and turns
 * the bytes back into received() on the thread that owns the notifier. The constructor sets
 * g_writeFd before installing the handlers, so a handler never writes to -1. The destructor
 * restores the default actions before closing the pipe.
 */
#include "platform/instance/TerminationSignals.h"

#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSignals, "velumo.signals")

namespace velumo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Written by the handler only; set before the handlers are installed.
volatile sig_atomic_t g_writeFd = -1;

extern "C" void onTerminationSignal(int signalNumber) {
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending wake-up; the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second instance would overwrite the shared write end; it stays uninstalled instead
    // (isInstalled() false).
    if (g_writeFd >= 0) {
        qCWarning(lcSignals) << "termination signals are already handled";
        return;
    }
    int fds[2];
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe, and lets drain() stop
    // when the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals) << "no pipe for termination signals";
        return;
    }
    m_readFd = fds[0];
    g_writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets slow system calls that one of these signals interrupts resume instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    ::close(m_readFd);
    ::close(g_writeFd);
    g_writeFd = -1;
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    // Reads until the non-blocking read fails on an empty pipe, so one activation handles every
    // pending byte.
    while ((count = ::read(m_readFd, bytes, sizeof(bytes))) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcSignals) << "received signal" << bytes[i];
            emit received(bytes[i]);
        }
    }
}

} // namespace velumo
