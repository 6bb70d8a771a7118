// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <utility>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Both services answer in milliseconds; a missing service or method answers with an error.
class DBusIdleTime final : public IdleTime {
public:
    // The four strings name one D-Bus method that is called without arguments and answers with a
    // number.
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
        // An error, a timeout and an empty answer all give nullopt, for unknown, which differs
        // from 0, for input just now.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        bool ok = false;
        // Converts from whichever integer type the service sends; an answer of 1500 is returned as
        // 1.5 seconds.
        const qulonglong milliseconds = reply.arguments().constFirst().toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return static_cast<double>(milliseconds) / 1000.0;
    }

private:
    QString service_, path_, interface_, method_;
};

const QString mutterService = u"org.gnome.Mutter.IdleMonitor"_s;
const QString mutterPath = u"/org/gnome/Mutter/IdleMonitor/Core"_s;
const QString mutterInterface = u"org.gnome.Mutter.IdleMonitor"_s;

// Mutter also tells of the next input: a user-active watch fires once, with its id, in the
// signal WatchFired.
class MutterIdleTime final : public QObject, public IdleTime {
    Q_OBJECT

public:
    // Subscribes once for the life of the object, before a watch is asked for, so the signal
    // handler is in place when one fires.
    MutterIdleTime() : query_(mutterService, mutterPath, mutterInterface, u"GetIdletime"_s) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        subscribed_ =
            bus.isConnected() && bus.connect(mutterService, mutterPath, mutterInterface,
                                             u"WatchFired"_s, this, SLOT(watchFired(uint)));
    }
    ~MutterIdleTime() override {
        // Throughout the class, 0 stands for no watch.
        if (watch_)
            removeWatch(watch_);
    }

    std::optional<double> secondsSinceLastInput() override {
        return query_.secondsSinceLastInput();
    }

    // Stays false after the first refused watch, as nothing resets refused_.
    bool reportsInput() override { return subscribed_ && !refused_; }

    // Replaces the earlier callback and watch, so one callback at most is waiting and it runs at
    // most once. The request does not block: the id of the new watch arrives later, in the lambda
    // below.
    void watchNextInput(std::function<void()> input) override {
        onInput_ = std::move(input);
        // watch_ is zeroed as the removal is sent, so a WatchFired for the old id that is still on
        // its way no longer matches.
        if (watch_)
            removeWatch(std::exchange(watch_, 0));
        const QDBusPendingCall call =
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                mutterService, mutterPath, mutterInterface, u"AddUserActiveWatch"_s));
        // Numbers the requests so that an answer can tell whether it is still the newest. If the
        // first is answered after a second was made, asked is 1 and asked_ is 2, and the first
        // one's watch is removed.
        const int asked = ++asked_;
        // The answer is a child of this object, which is also the context of the connection, so
        // the lambda cannot run once the object is gone.
        auto* answer = new QDBusPendingCallWatcher(call, this);
        connect(answer, &QDBusPendingCallWatcher::finished, this,
                [this, asked](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusPendingReply<uint> reply = *finished;
                    if (reply.isError()) {
                        // The caller asks on its own schedule from now on; tell it at once.
                        refused_ = true;
                        // The stored callback belongs to the newest request, so the refusal of an
                        // older one must not fire it.
                        if (asked == asked_)
                            fire();
                    } else if (asked != asked_) {
                        // A newer request has taken over, and this watch would otherwise stay
                        // behind in Mutter with nobody holding its id.
                        removeWatch(reply.value());
                    } else {
                        watch_ = reply.value();
                    }
                });
    }

private slots:
    void watchFired(uint id) {
        if (id != 0 && id == watch_) {
            // Cleared before the callback runs, because that may call watchNextInput, which would
            // otherwise ask Mutter to remove a watch that has already fired.
            watch_ = 0;
            fire();
        }
    }

private:
    void fire() {
        // Moved to a local first, so the callback can set its successor through watchNextInput
        // without being destroyed while it runs or having the new one wiped afterwards.
        const std::function<void()> input = std::move(onInput_);
        // A moved-from std::function may still hold something, so it is emptied explicitly.
        onInput_ = nullptr;
        if (input)
            input();
    }

    static void removeWatch(uint id) {
        QDBusMessage call = QDBusMessage::createMethodCall(mutterService, mutterPath,
                                                           mutterInterface, u"RemoveWatch"_s);
        call << id;
        // The reply is not awaited, so this can be called from the destructor without blocking.
        QDBusConnection::sessionBus().asyncCall(call);
    }

    DBusIdleTime query_;
    bool subscribed_ = false;
    bool refused_ = false;
    uint watch_ = 0;
    int asked_ = 0;
    std::function<void()> onInput_;
};

} // namespace

std::unique_ptr<IdleTime> mutterIdleTime() {
    return std::make_unique<MutterIdleTime>();
}

// Offers only the query, through the plain class, without the watch for the next input that the
// Mutter variant adds.
std::unique_ptr<IdleTime> screenSaverIdleTime() {
    return std::make_unique<DBusIdleTime>(
        u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
        u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s);
}

} // namespace thrumlet

#include "idle_time_dbus.moc"
