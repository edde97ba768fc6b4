#pragma once

#include <QProcess>
#include <QString>

namespace velumo::test {

// A private session bus: a dbus-daemon of its own, ended with this object.
// The address is put into DBUS_SESSION_BUS_ADDRESS of this process (and so
// of the processes it starts) before the first use of the session bus.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace velumo::test
