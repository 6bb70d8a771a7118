// SPDX-License-Identifier: MIT
#include "platform/linux/machine_name.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Finds a name for this machine by asking the system bus for the pretty host name and falling back
// to the plain host name. Nothing is cached, so each question asks the bus again and sees a
// changed name.
std::optional<QString> prettyHostName() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.hostname1"_s, u"/org/freedesktop/hostname1"_s,
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << u"org.freedesktop.hostname1"_s << u"PrettyHostname"_s;
    // Holds up the caller for at most 2000 ms. A timeout comes back as an error message and so
    // counts as no pretty name.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get returns its value inside a variant, which is unwrapped before the text is read. A name
    // of blanks alone is trimmed to nothing and treated as unset.
    const QString name =
        qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

class LinuxMachineName final : public MachineName {
public:
    std::optional<QString> userVisibleName() override {
        if (auto pretty = prettyHostName())
            return pretty;
        const QString host = QSysInfo::machineHostName();
        if (host.isEmpty())
            return std::nullopt;
        return host;
    }
};

} // namespace

std::unique_ptr<MachineName> linuxMachineName() {
    return std::make_unique<LinuxMachineName>();
}

} // namespace thrumlet
