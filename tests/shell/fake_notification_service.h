// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <mutex>
#include <vector>

namespace thrumlet::testing {

// Stands in for the desktop's org.freedesktop.Notifications: records every Notify and answers
// with the notice's id (a new one, or the one replaced), or with an error when told to refuse.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    // One Notify call as it arrived, together with the id it was answered with.
    struct Notice {
        QString appName;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    explicit FakeNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {}
    // Atomic, as is the counter below, because a test changes it while handleMessage may run on
    // another thread.
    std::atomic<bool> refuse{false};
    // Notify calls answered with an error so far.
    std::atomic<int> refusals{0};

    // Returns a copy made under the lock, so the caller can index it freely. Later notices show up
    // only in a new call.
    std::vector<Notice> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }

    // The user clicks notice `id`.
    void click(uint id) {
        // The id is not checked against those handed out, so a test can also click a notice that
        // nobody here has shown.
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus_.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False leaves other calls to QtDBus.
        if (message.member() != QStringLiteral("Notify"))
            return false;
        // A refused call is not recorded and uses up no id.
        if (refuse) {
            ++refusals;
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("refused")));
            return true;
        }
        // The positions are those of the Notify signature. The icon at 2 and the timeout at 7 are
        // not kept, and value() yields an empty variant for a missing argument.
        const QList<QVariant> args = message.arguments();
        Notice notice;
        notice.appName = args.value(0).toString();
        notice.replaces = args.value(1).toUInt();
        notice.summary = args.value(3).toString();
        notice.body = args.value(4).toString();
        notice.actions = args.value(5).toStringList();
        notice.hints = qdbus_cast<QVariantMap>(args.value(6));
        {
            std::lock_guard lock(mutex_);
            // Ids start at 1, because 0 in replaces means a new notice. After ids 1 and 2, a
            // Notify replacing 1 is recorded with id 1 and the counter stays at 2.
            notice.id = notice.replaces ? notice.replaces : ++lastID_;
            notices_.push_back(notice);
        }
        // Recorded first, answered second: a notice seen in notices() does not mean that its
        // sender knows the id yet.
        connection.send(message.createReply(QVariant::fromValue(notice.id)));
        return true;
    }

private:
    QDBusConnection bus_;
    std::mutex mutex_;
    std::vector<Notice> notices_;
    uint lastID_ = 0;
};

} // namespace thrumlet::testing
