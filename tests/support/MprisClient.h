#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace velumo::test {

// A variant as it comes off the bus, with maps (a{sv}) made plain.
QVariant plainDBusValue(const QVariant& value);

// Another program on a session bus, as the desktop's panels and tools are:
// calls the MPRIS object of `service`, reads its properties, and records
// the PropertiesChanged of its root and player interfaces and its Seeked
// signals.
// The connection is its own and ends with this object.
class MprisClient : public QObject {
    Q_OBJECT
public:
    static const QString kRoot;
    static const QString kPlayer;
    static const QString kProperties;
    static constexpr int kCallMs = 5000;

    MprisClient(const QString& address, const QString& service);
    ~MprisClient() override;

    bool isConnected() const { return m_connected; }
    QDBusConnection& connection() { return m_bus; }
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {});
    // The property's value made plain; invalid when it could not be read.
    QVariant property(const QString& interface, const QString& name);
    // Waits until every signal the service sent before has been recorded.
    void settle();

    QList<QVariantMap> changes;     // each PropertiesChanged of the player interface
    QList<QVariantMap> rootChanges; // each PropertiesChanged of the root interface
    QList<qlonglong> seeks;         // each Seeked, in microseconds

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void seeked(qlonglong position);

private:
    QString m_service;
    QDBusConnection m_bus;
    bool m_connected = false;
};

} // namespace velumo::test
