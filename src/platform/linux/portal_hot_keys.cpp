// SPDX-License-Identifier: MIT
#include "platform/linux/portal_hot_keys.h"

#include "platform/linux/desktop_portal.h"
#include "platform/linux/hot_keys_linux.h"
#include "platform/linux/key_positions.h"
#include "platform/linux/log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Registers hot keys with the desktop portal through a chain of asynchronous requests.
// registerHotKeys stores the keys and asks for a session; its Response leads to sessionCreated,
// which binds the keys, and the Response to that leads to bound, which reports the ids held. From
// then on activated turns presses into actions. Each request subscribes to its Response before the
// call is sent, and ids travel to the portal and back as shortcut names.
const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString requestInterface = u"org.freedesktop.portal.Request"_s;

// One entry of the a(sa{sv}) list that BindShortcuts takes.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The order and types written here make up the D-Bus signature (sa{sv}); the reading operator
// below has to follow the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// A random part keeps the paths of separate requests apart. Hex digits and the underscore are
// allowed in an object path, where a hyphen would not be.
QString newToken() {
    return u"thrumlet_"_s + QString::number(QRandomGenerator::global()->generate(), 16);
}

void say(const QString& line) {
    qCInfo(platformLog).noquote() << line;
}

// The answer comes later as a Response signal; a refused call is reported here.
void callPortal(const QDBusMessage& call, QObject* owner) {
    // As a child of the owner, the watcher goes away with it if no answer has come by then.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher] {
        if (watcher->isError())
            say(u"Global hot keys are off: "_s + watcher->error().message());
        // Deferred, because the watcher is still emitting its signal here.
        watcher->deleteLater();
    });
}

} // namespace
} // namespace thrumlet

// Lets the struct travel in a QVariant. The macro belongs at global scope, which is why the
// namespace is closed around it.
Q_DECLARE_METATYPE(thrumlet::PortalShortcut)

namespace thrumlet {

// Asks for the interface's version just to see whether it is there: any proper reply counts,
// whatever the number. Blocks for up to 2000 ms.
bool PortalHotKeys::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(desktopPortal::service, desktopPortal::path,
                                       u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << shortcutsInterface << u"version"_s;
    return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// QtDBus needs both the entry and the list type registered before it can send or read a list of
// shortcuts.
PortalHotKeys::PortalHotKeys() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

void PortalHotKeys::registerHotKeys(const std::vector<HotKey>& keys) {
    actions_.store(keys);
    // Kept because the session may not exist yet; bindShortcuts reads them once it does.
    keyCodes_.clear();
    for (const HotKey& key : keys)
        keyCodes_.push_back(key.keyCode);
    if (!session_.isEmpty()) {
        bindShortcuts();
        return;
    }
    const QString token = newToken();
    expectRequest(token, SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(desktopPortal::service, desktopPortal::path,
                                                       shortcutsInterface, u"CreateSession"_s);
    // The first token names the request whose Response is awaited, the second the session itself.
    call << QVariantMap{{u"handle_token"_s, token}, {u"session_handle_token"_s, newToken()}};
    callPortal(call, this);
}

// Works out the path the portal will use, so that even a very quick answer finds the slot
// connected. A bus name of :1.42 becomes 1_42, and with token thrumlet_ab12 the path ends in
// /request/1_42/thrumlet_ab12.
QString PortalHotKeys::expectRequest(const QString& token, const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path = desktopPortal::path + u"/request/"_s + sender + u'/' + token;
    bus.connect(desktopPortal::service, path, requestInterface, u"Response"_s, this, slot);
    return path;
}

void PortalHotKeys::sessionCreated(uint response, const QVariantMap& results) {
    session_ = results.value(u"session_handle"_s).toString();
    if (response != 0 || session_.isEmpty()) {
        say(u"Global hot keys are off: the desktop portal refused a shortcuts session"_s);
        // Left empty, so that the next registerHotKeys asks for a session again.
        session_.clear();
        return;
    }
    // Connected before the keys are bound, so the first press already finds its slot.
    QDBusConnection::sessionBus().connect(
        desktopPortal::service, desktopPortal::path, shortcutsInterface, u"Activated"_s, this,
        SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bindShortcuts();
}

void PortalHotKeys::bindShortcuts() {
    QList<PortalShortcut> shortcuts;
    std::uint32_t id = 0;
    for (const int keyCode : keyCodes_) {
        // Counts skipped keys too, so an id remains the key's place in the registered list. For
        // codes 17, 49 and 23, the middle one has no character and the ids bound are 1 and 3.
        ++id;
        const std::optional<char> character = ansiKeyCharacter(keyCode);
        if (!character)
            continue;
        const QString key = QString(QChar::fromLatin1(*character));
        shortcuts.append(
            {hotKeyName(id),
             {{u"description"_s, tr("Send a heartbeat (Ctrl+Alt+%1)").arg(key.toUpper())},
              {u"preferred_trigger"_s, u"CTRL+ALT+"_s + key}}});
    }
    const QString token = newToken();
    expectRequest(token, SLOT(bound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(desktopPortal::service, desktopPortal::path,
                                                       shortcutsInterface, u"BindShortcuts"_s);
    // The session has to go as an object path: a plain string would give the call a different
    // signature.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{u"handle_token"_s, token}};
    callPortal(call, this);
}

void PortalHotKeys::bound(uint response, const QVariantMap& results) {
    if (response != 0) {
        say(u"Global hot keys are off: the desktop did not bind them"_s);
        // A refusal is reported as an empty list of held ids.
        reportRegistered({});
        return;
    }
    // The answer lists the shortcuts the desktop bound, perhaps fewer than were asked for.
    std::vector<std::uint32_t> held;
    const QList<PortalShortcut> shortcuts =
        qdbus_cast<QList<PortalShortcut>>(results.value(u"shortcuts"_s));
    // Names that do not translate back to an id are skipped.
    for (const PortalShortcut& shortcut : shortcuts)
        if (const std::optional<std::uint32_t> id = hotKeyIdFromName(shortcut.id))
            held.push_back(*id);
    reportRegistered(held);
}

void PortalHotKeys::activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong,
                              const QVariantMap&) {
    // The signal is matched by path and interface alone, so the session is compared here.
    if (session.path() != session_)
        return;
    if (const std::optional<std::uint32_t> id = hotKeyIdFromName(shortcut))
        actions_.dispatch(*id);
}

// Null where the portal does not offer the interface. The check can block, as it waits for the
// portal's reply.
std::unique_ptr<HotKeys> portalHotKeys() {
    if (!PortalHotKeys::available())
        return nullptr;
    return std::make_unique<PortalHotKeys>();
}

} // namespace thrumlet
