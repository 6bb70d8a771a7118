// SPDX-License-Identifier: MIT
#include "platform/linux/app_instance.h"

#include "relay/console.h"
#include "relay/invitation_link.h"

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Keeps one running app per configuration directory and lets later launches reach it over the
// session bus. The bus name and the object path are both derived from the directory, so separate
// processes arrive at the same address without sharing anything else. claim() tries to take the
// name, hands its request to the present holder if it cannot, and leaves the final word to a lock
// file. Incoming calls land in ApplicationAdaptor, which turns them into signals of AppInstance.
// askRunningApp() only sends an action and never claims anything.
const QString applicationInterface = u"org.freedesktop.Application"_s;

// Two spellings of one home are one home.
QString homeKey(const QString& configDirectory) {
    // canonicalPath() resolves symbolic links but is empty for a directory that does not exist,
    // hence the absolute path as second choice.
    const QString canonical = QDir(configDirectory).canonicalPath();
    const QString path = canonical.isEmpty() ? QDir(configDirectory).absolutePath() : canonical;
    // 16 hex digits are the first 64 bits of the hash. Hex digits are valid in bus names and
    // object paths alike, which the characters of a directory path need not be.
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Action parameters arrive as variants, perhaps still wrapped.
std::optional<int> shortcutParameter(const QVariantList& parameters) {
    if (parameters.size() != 1)
        return std::nullopt;
    QVariant value = parameters.constFirst();
    // askRunningApp() wraps its number in a QDBusVariant, and toInt() needs the value inside.
    if (value.canConvert<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const int n = value.toInt(&ok);
    // Takes the shortcut numbers 0 to 9; 12 or a text that is no number gives nothing, and the
    // caller then sends nothing.
    if (!ok || n < 0 || n > 9)
        return std::nullopt;
    return n;
}

} // namespace

// The org.freedesktop.Application interface of the running app: activation and "open" show
// the window, "quick-send" with a number sends, Open with links shows what each would do.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // The instance is also the Qt parent: it deletes the adaptor, and exporting the instance's
    // adaptors finds this one among its children.
    explicit ApplicationAdaptor(AppInstance* instance)
        : QDBusAbstractAdaptor(instance), instance_(instance) {}

public slots:
    void Activate(const QVariantMap&) { emit instance_->openRequested(); }
    void Open(const QStringList& uris, const QVariantMap&) {
        if (uris.isEmpty())
            return emit instance_->openRequested();
        // One window shows one invitation: of several links the last one counts. Cut short,
        // an overlong one is still refused as too long.
        emit instance_->invitationRequested(uris.constLast().left(maximumLinkLength + 1));
    }
    // An unknown name or an unusable number emits nothing, yet the caller still gets a normal
    // reply.
    void ActivateAction(const QString& name, const QVariantList& parameters, const QVariantMap&) {
        if (name == u"open"_s)
            emit instance_->openRequested();
        else if (name == u"quick-send"_s)
            if (const std::optional<int> n = shortcutParameter(parameters))
                emit instance_->quickSendRequested(*n);
    }

private:
    AppInstance* instance_;
};

// The "h" keeps the last element from starting with a digit, which D-Bus does not allow in a
// well-known name.
QString instanceBusName(const QString& configDirectory) {
    return u"app.thrumlet.Thrumlet.h"_s + homeKey(configDirectory);
}

QString instanceObjectPath(const QString& configDirectory) {
    return u"/app/thrumlet/Thrumlet/h"_s + homeKey(configDirectory);
}

AppInstance::AppInstance(QString configDirectory) : directory_(std::move(configDirectory)) {
    // Created here so that it exists before claim() exports the object; the parent owns it.
    new ApplicationAdaptor(this);
}

AppInstance::~AppInstance() {
    // Without the name there is nothing to withdraw: claim() has already taken the object off the
    // bus, or never put it there.
    if (!onBus_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(instanceBusName(directory_));
    bus.unregisterObject(instanceObjectPath(directory_));
}

// Returns handedOver when a running app answered the request, heldElsewhere when another process
// has the lock, and owner when this process has it. Holding the bus name alone does not make it
// the owner.
AppInstance::Claim AppInstance::claim(const std::optional<QString>& invitation) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString name = instanceBusName(directory_);
        const QString path = instanceObjectPath(directory_);
        // Exported before the name is requested, so whoever finds the name finds the object too.
        bus.registerObject(path, this, QDBusConnection::ExportAdaptors);
        // Not queueing gives an immediate answer instead of the name at some later time, and
        // refusing replacement keeps a later launch from taking the name away.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            onBus_ = true;
        } else {
            bus.unregisterObject(path);
            QDBusMessage request = QDBusMessage::createMethodCall(
                name, path, applicationInterface, invitation ? u"Open"_s : u"Activate"_s);
            // Open takes the links and then the platform data, Activate the platform data alone,
            // so the list has to go in first.
            if (invitation)
                request << QStringList{*invitation};
            request << QVariantMap();
            // Waits at most five seconds. An error or a timeout is not final: the lock below then
            // decides.
            if (bus.call(request, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
                return Claim::handedOver;
        }
    }
    // Also with the bus name: two sessions, or a bus that went away, share one home.
    QDir().mkpath(directory_);
    lock_ = std::make_unique<QLockFile>(directory_ + u"/thrumlet.lock"_s);
    // A lock is stale only when its process is gone, never by its age.
    lock_->setStaleLockTime(0);
    // 0 means one attempt without waiting.
    if (!lock_->tryLock(0)) {
        printLine(u"Thrumlet is already running with the configuration in %1"_s.arg(directory_));
        return Claim::heldElsewhere;
    }
    return Claim::owner;
}

// Returns 0 once the app has replied, and 1 without a bus or a reply. The range of the shortcut is
// not checked here but by the receiving adaptor.
int askRunningApp(const QString& configDirectory, std::optional<int> shortcut) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        printLine(u"No running Thrumlet to reach: there is no session bus"_s);
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(instanceBusName(configDirectory),
                                                       instanceObjectPath(configDirectory),
                                                       applicationInterface, u"ActivateAction"_s);
    QVariantList parameters;
    if (shortcut)
        parameters.append(QVariant::fromValue(QDBusVariant(*shortcut)));
    call << (shortcut ? u"quick-send"_s : u"open"_s) << QVariant::fromValue(parameters)
         << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // A reply shows that the call arrived, not that a heartbeat was sent.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return 0;
    printLine(u"Thrumlet is not running"_s);
    return 1;
}

} // namespace thrumlet

#include "app_instance.moc"
