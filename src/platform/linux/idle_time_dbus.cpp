// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Both services answer in milliseconds; a missing service or method answers with an error.
class DBusIdleTime final : public IdleTime {
public:
    DBusIdleTime(QString service, QString path, QString interface, QString method)
        : service_(std::move(service)), path_(std::move(path)), interface_(std::move(interface)),
          method_(std::move(method)) {}

    std::optional<double> secondsSinceLastInput() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, interface_, method_);
        // A wedged desktop must not stall the main thread for the default 25 seconds.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        bool ok = false;
        const qulonglong milliseconds = reply.arguments().constFirst().toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return static_cast<double>(milliseconds) / 1000.0;
    }

private:
    QString service_, path_, interface_, method_;
};

} // namespace

std::unique_ptr<IdleTime> mutterIdleTime() {
    return std::make_unique<DBusIdleTime>(u"org.gnome.Mutter.IdleMonitor"_s,
                                          u"/org/gnome/Mutter/IdleMonitor/Core"_s,
                                          u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s);
}

std::unique_ptr<IdleTime> screenSaverIdleTime() {
    return std::make_unique<DBusIdleTime>(
        u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
        u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s);
}

} // namespace thrumlet
