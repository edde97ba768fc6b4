/*
 * Helpers for end-to-end tests that pick a free local TCP port and wait until something accepts
 * connections on it.
 */
#include "LocalPort.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace velumo::test {

// Listening on port 0 makes the OS choose a port, which is released when probe is destroyed; 0
// signals failure.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool waitForListener(quint16 port, int msec) {
    QElapsedTimer timer;
    timer.start();
    // Each attempt waits up to 500 ms, so the total time can overrun msec.
    while (timer.elapsed() < msec) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500))
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace velumo::test
