/*
 * Acts as an outside MPRIS client on a given bus address. The constructor opens a uniquely named
 * connection and subscribes to the service's PropertiesChanged and Seeked signals. The slots
 * append each signal to the public lists that tests read, with a{sv} maps unpacked by
 * plainDBusValue. call sends blocking method calls, property reads through the Properties
 * interface, and settle waits for signals still in flight.
 */
#include "MprisClient.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

namespace velumo::test {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");

QString uniqueConnectionName() {
    // connectToBus returns the existing connection when a name is already in use, so each client
    // counts up its own name: mpris-client-1, mpris-client-2 and so on.
    static int made = 0;
    return QStringLiteral("mpris-client-%1").arg(++made);
}

} // namespace

const QString MprisClient::kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString MprisClient::kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString MprisClient::kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QVariant plainDBusValue(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        // Only a{sv} is unpacked; any other marshalled argument is returned as it came.
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
    }
    return value;
}

MprisClient::MprisClient(const QString& address, const QString& service)
    : m_service(service), m_bus(QDBusConnection::connectToBus(address, uniqueConnectionName())) {
    // True only when the bus is reachable and both subscriptions succeeded; once one step fails,
    // the later ones are skipped.
    m_connected =
        m_bus.isConnected() &&
        m_bus.connect(service, kObjectPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList))) &&
        m_bus.connect(service, kObjectPath, kPlayer, QStringLiteral("Seeked"), this,
                      SLOT(seeked(qlonglong)));
}

MprisClient::~MprisClient() {
    QDBusConnection::disconnectFromBus(m_bus.name());
}

QDBusMessage MprisClient::call(const QString& interface, const QString& method,
                               const QVariantList& args) {
    QDBusMessage msg = QDBusMessage::createMethodCall(m_service, kObjectPath, interface, method);
    msg.setArguments(args);
    // BlockWithGui lets events be processed while waiting up to kCallMs, so signals arriving
    // meanwhile reach the slots.
    return m_bus.call(msg, QDBus::BlockWithGui, kCallMs);
}

QVariant MprisClient::property(const QString& interface, const QString& name) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a variant, which is unwrapped before being made plain; an error reply
    // gives an invalid value.
    return plainDBusValue(reply.arguments().first().value<QDBusVariant>().variant());
}

void MprisClient::settle() {
    // A round trip through the service's connection: its earlier signals
    // reach the bus first, and this connection reads them in order.
    call(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QTest::qWait(50);
}

void MprisClient::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList&) {
    if (interface != kPlayer && interface != kRoot)
        return;
    QVariantMap values;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        values.insert(it.key(), plainDBusValue(it.value()));
    (interface == kPlayer ? changes : rootChanges).append(values);
}

void MprisClient::seeked(qlonglong position) {
    seeks.append(position);
}

} // namespace velumo::test
