// SPDX-License-Identifier: MIT
#include "interface/appearance.h"

#include "interface/look.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

// Replies wrap the value in one or two variants, depending on the portal's version.
uint unwrap(QVariant value) {
    // Peels one layer per turn, so a value in two variants takes two turns and a bare number none.
    // What cannot be converted ends as 0, which means no preference.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

} // namespace

std::optional<bool> DesktopAppearance::darkFromColorScheme(uint value) {
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent) : QObject(parent) {
    // Installed before the bus check, so palette changes are followed without a session bus too.
    // The application object has to exist by now.
    QCoreApplication::instance()->installEventFilter(this);
    if (!bus.isConnected())
        return;
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, u"Read"_s);
    read << appearanceGroup << colorSchemeKey;
    // A missing portal answers with an error at once; a slow one must not hold up the start.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        portalDark_ = darkFromColorScheme(unwrap(reply.arguments().constFirst()));
    // Connected even when the read failed, so a later change can still fill portalDark_.
    bus.connect(portalService, portalPath, settingsInterface, u"SettingChanged"_s, this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

// A portal preference wins. Without one the palette is read anew at each call, so no copy of it
// can go stale.
bool DesktopAppearance::dark() const {
    return portalDark_.value_or(Look::desktopIsDark());
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees the events of other objects as well, hence the check of the
    // receiver.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    // The portal reports changes of its other settings through this signal too.
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    // A change back to 0 empties the value, and the palette decides again.
    portalDark_ = darkFromColorScheme(unwrap(value.variant()));
    emit changed();
}

} // namespace thrumlet
