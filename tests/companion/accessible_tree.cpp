// SPDX-License-Identifier: MIT
// Prints what a screen reader would find in one process's windows: every named object of its
// accessibility tree on the session's AT-SPI bus, as a JSON array of {role, name, x, y, w, h}
// (screen coordinates). The desktop test reads the app's cards and finds its heart this way.
//   thrumlet-accessible-tree PID
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <cstdio>
#include <optional>

namespace {

using namespace Qt::StringLiterals;

// An accessible object: the bus name of its application and its object path.
struct Reference {
    QString service;
    QString path;
};

const QString accessible = u"org.a11y.atspi.Accessible"_s;
// Far more than a menu window holds; a cycle in a broken tree ends here.
constexpr int maximumObjects = 5000;

std::optional<QDBusConnection> accessibilityBus() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QDBusConnection bus =
        QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), u"a11y"_s);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// The first argument of the answer to a call on an object, invalid when there is none.
QVariant ask(const QDBusConnection& bus, const Reference& of, const QString& interface,
             const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(of.service, of.path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

QList<Reference> children(const QDBusConnection& bus, const Reference& of) {
    QList<Reference> found;
    const QVariant answer = ask(bus, of, accessible, u"GetChildren"_s);
    if (!answer.canConvert<QDBusArgument>())
        return found;
    const auto list = answer.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Reference child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        found.append(child);
    }
    list.endArray();
    return found;
}

QString nameOf(const QDBusConnection& bus, const Reference& of) {
    const QVariant answer =
        ask(bus, of, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {accessible, u"Name"_s});
    return answer.value<QDBusVariant>().variant().toString();
}

QJsonObject describe(const QDBusConnection& bus, const Reference& of, const QString& name) {
    QJsonObject object{{u"role"_s, ask(bus, of, accessible, u"GetRoleName"_s).toString()},
                       {u"name"_s, name}};
    // 0: screen coordinates.
    const QVariant extents =
        ask(bus, of, u"org.a11y.atspi.Component"_s, u"GetExtents"_s, {QVariant::fromValue(0u)});
    int box[4] = {0, 0, 0, 0};
    if (extents.canConvert<QDBusArgument>()) {
        const auto values = extents.value<QDBusArgument>();
        values.beginStructure();
        values >> box[0] >> box[1] >> box[2] >> box[3];
        values.endStructure();
    }
    object[u"x"_s] = box[0];
    object[u"y"_s] = box[1];
    object[u"w"_s] = box[2];
    object[u"h"_s] = box[3];
    return object;
}

// The application object that the process registered with the registry.
std::optional<Reference> applicationOf(const QDBusConnection& bus, uint pid) {
    const Reference root{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
    for (const Reference& application : children(bus, root)) {
        const QDBusReply<uint> owner = bus.interface()->servicePid(application.service);
        if (owner.isValid() && owner.value() == pid)
            return application;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool number = false;
    const uint pid = argc == 2 ? QString::fromLocal8Bit(argv[1]).toUInt(&number) : 0;
    if (!number) {
        std::fprintf(stderr, "usage: thrumlet-accessible-tree PID\n");
        return 2;
    }
    const std::optional<QDBusConnection> bus = accessibilityBus();
    if (!bus) {
        std::fprintf(stderr, "no accessibility bus on the session bus\n");
        return 1;
    }
    const std::optional<Reference> application = applicationOf(*bus, pid);
    if (!application) {
        std::fprintf(stderr, "process %u has no accessible application\n", pid);
        return 1;
    }
    QJsonArray found;
    QList<Reference> waiting{*application};
    for (int visited = 0; !waiting.isEmpty() && visited < maximumObjects; ++visited) {
        const Reference next = waiting.takeFirst();
        const QString name = nameOf(*bus, next);
        if (!name.isEmpty())
            found.append(describe(*bus, next, name));
        waiting.append(children(*bus, next));
    }
    std::fputs(QJsonDocument(found).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    QDBusConnection::disconnectFromBus(bus->name());
    return 0;
}
