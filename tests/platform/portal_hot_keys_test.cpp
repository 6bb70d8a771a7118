// SPDX-License-Identifier: MIT
#include "dbus_service_thread.h"
#include "platform/linux/hot_keys_linux.h"
#include "scripted_backend.h"
#include "test_services.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// One entry of the a(sa{sv}) lists the portal speaks.
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

// QtDBus uses this pair of operators to turn the struct into (sa{sv}) and back. The order of the
// fields is the wire format, so both operators must keep it the same.
QDBusArgument& operator<<(QDBusArgument& argument, const BoundShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BoundShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specializes a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(BoundShortcut)

namespace {

const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
// The one session this portal hands out. An activation that names another session must not reach
// the hot keys.
const QString sessionPath = u"/org/freedesktop/portal/desktop/session/test/thrumlet"_s;

// Plays the desktop portal's GlobalShortcuts on a private bus: grants every request,
// remembers the shortcuts it was asked to bind and answers with those it bound: all but
// THRM-3, which the user is taken to have declined.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Returns a copy made under the lock, so the test can poll it while handleMessage adds
    // entries. Indexing the result with an unknown id changes only that copy.
    std::map<QString, QString> triggers() const {
        const std::lock_guard lock(mutex_);
        return triggers_;
    }
    int sessions() const {
        const std::lock_guard lock(mutex_);
        return sessions_;
    }

    QString introspect(const QString&) const override { return {}; }

    // Follows the portal's two-step protocol: the call is answered at once with the path of a
    // request object, and the result comes later as a Response signal from that path. Calls other
    // than Get, CreateSession and BindShortcuts are refused before anything is sent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        // Get has to be handled first, because its last argument is a property name and not the
        // options map read below. Whichever property is asked for, the answer is the number 1.
        if (member == u"Get"_s) {
            bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // The request path is built from the caller's unique bus name without its colon and with
        // dots turned into underscores, so :1.42 with the token abc gives request/1_42/abc. The
        // caller can work out the same path and listen on it before it calls.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = portalPath + u"/request/"_s + sender + u'/' +
                                options.value(u"handle_token"_s).toString();
        QVariantMap results;
        if (member == u"CreateSession"_s) {
            const std::lock_guard lock(mutex_);
            ++sessions_;
            results.insert(u"session_handle"_s, sessionPath);
        } else if (member == u"BindShortcuts"_s) {
            // The shortcuts are the second argument. QtDBus leaves a list of structs undecoded, so
            // it is walked entry by entry here.
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            QList<BoundShortcut> bound;
            list.beginArray();
            while (!list.atEnd()) {
                BoundShortcut shortcut;
                list >> shortcut;
                // The lock is taken anew for each entry, so a reader may see the map half filled.
                // The test therefore waits until the count matches.
                const std::lock_guard lock(mutex_);
                // The trigger is noted before the shortcut may be declined, so triggers() lists
                // all that was asked for, while the reply lists only what was bound.
                triggers_[shortcut.id] =
                    shortcut.properties.value(u"preferred_trigger"_s).toString();
                if (shortcut.id != u"THRM-3"_s)
                    bound.append(shortcut);
            }
            list.endArray();
            results.insert(u"shortcuts"_s, QVariant::fromValue(bound));
        } else {
            return false;
        }
        bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The answer comes after the call returns, as the real portal does.
        QTimer::singleShot(0, this, [bus = bus_, request, results]() mutable {
            // The lambda holds its own copies of the connection, path and results, because the
            // locals of handleMessage are gone when the timer fires.
            QDBusMessage response = QDBusMessage::createSignal(
                request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            // The first value is the portal's response code, where 0 means that the request was
            // granted.
            response << 0u << results;
            bus.send(response);
        });
        return true;
    }

    // Sends the signal as given, without checking the session or the shortcut, so a test can also
    // send activations that ought to be ignored.
    void activate(const QString& session, const QString& shortcut) {
        QDBusMessage signal = QDBusMessage::createSignal(
            portalPath, u"org.freedesktop.portal.GlobalShortcuts"_s, u"Activated"_s);
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut
               << QVariant::fromValue(qulonglong(0)) << QVariantMap();
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    std::map<QString, QString> triggers_; // shortcut id -> preferred trigger
    int sessions_ = 0;
};

} // namespace

TEST(PortalHotKeys, BindsTheKeysAndDispatchesActivations) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    // Qt connects to the session bus once and keeps that connection, so the address has to be in
    // place before anything in this process uses it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    DBusServiceThread<FakePortal> thread(QString::fromUtf8(address),
                                         u"org.freedesktop.portal.Desktop"_s, portalPath);
    thread.start();
    ASSERT_TRUE(waitFor([&] { return thread.fake.load() != nullptr; }));
    FakePortal& portal = *thread.fake;

    // QtDBus can send a custom type only after it is registered, and the Response carries a list,
    // so both the struct and its list are needed.
    qDBusRegisterMetaType<BoundShortcut>();
    qDBusRegisterMetaType<QList<BoundShortcut>>();
    std::unique_ptr<HotKeys> hotKeys = portalHotKeys();
    ASSERT_TRUE(hotKeys) << "the portal offers GlobalShortcuts";
    // Optional, so that no report yet can be told apart from a report of no keys.
    std::optional<std::vector<std::uint32_t>> held;
    hotKeys->onRegistered = [&](const std::vector<std::uint32_t>& ids) { held = ids; };
    std::vector<int> fired;
    std::vector<HotKey> keys;
    const int keyCodes[] = {17, 18, 19, 20, 21, 23};
    // Each callback records its place in the list counted from 1. Key code 17 gets id 1 and
    // belongs to THRM-1, and key code 23 gets id 6 and belongs to THRM-6.
    for (std::size_t i = 0; i < std::size(keyCodes); ++i)
        keys.push_back(
            {keyCodes[i], [&fired, id = static_cast<int>(i + 1)] { fired.push_back(id); }});
    hotKeys->registerHotKeys(keys);

    ASSERT_TRUE(waitFor([&] { return portal.triggers().size() == keys.size(); }, 5000));
    // All six keys go into one session rather than one each.
    EXPECT_EQ(portal.sessions(), 1);
    EXPECT_EQ(portal.triggers()[u"THRM-1"_s], u"CTRL+ALT+t"_s);
    EXPECT_EQ(portal.triggers()[u"THRM-6"_s], u"CTRL+ALT+5"_s);
    ASSERT_TRUE(waitFor([&] { return held.has_value(); }, 5000));
    // Id 3 is missing because the portal left THRM-3 out of its answer, although it was asked for
    // like the others.
    EXPECT_EQ(*held, (std::vector<std::uint32_t>{1, 2, 4, 5, 6})) << "what the desktop bound";

    // The first three must be dropped: a foreign session, an id beyond the six keys, and a name of
    // another form. They go out ahead of the two real ones, and D-Bus keeps the order of one
    // sender, so a wrong reaction would show up before the 6.
    portal.activate(u"/org/freedesktop/portal/desktop/session/test/other"_s, u"THRM-1"_s);
    portal.activate(sessionPath, u"THRM-99"_s);
    portal.activate(sessionPath, u"something-else"_s);
    // Sent in the order 6 then 1, so the result shows that each activation finds its own callback.
    portal.activate(sessionPath, u"THRM-6"_s);
    portal.activate(sessionPath, u"THRM-1"_s);
    ASSERT_TRUE(waitFor([&] { return fired.size() >= 2; }));
    // Leaves time for a surplus callback to arrive before the exact comparison.
    spin(50);
    EXPECT_EQ(fired, (std::vector<int>{6, 1}));
}
