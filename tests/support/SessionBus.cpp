/*
 * The constructor starts a dbus-daemon, reads the address it prints and publishes it in the
 * environment; the destructor stops the daemon.
 */
#include "SessionBus.h"

#include <QDeadlineTimer>

namespace velumo::test {

SessionBus::SessionBus() {
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // When no line arrived in time, the address stays empty, isValid is false and the environment
    // is left unchanged.
    if (!m_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

SessionBus::~SessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

} // namespace velumo::test
