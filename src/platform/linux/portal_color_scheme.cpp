// SPDX-License-Identifier: MIT
#include "platform/linux/portal_color_scheme.h"

#include "platform/linux/desktop_portal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Keeps the desktop's dark or light preference, read once at construction and then updated by the
// portal's change signal. Both ways unwrap the value and send it through the same mapping, so
// prefersDark returns the stored result without a bus call. onChanged is called for signals, not
// for the first read.
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

// Replies wrap the value in one or two variants, depending on the portal's version.
uint unwrap(QVariant value) {
    // A value of 1 inside two variants takes two turns. What cannot be read as a number ends up as
    // 0, which means no preference.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

// moc needs QObject as the first base, and the .moc include at the end because the class is
// declared in a source file.
class PortalColorScheme final : public QObject, public ColorSchemePreference {
    Q_OBJECT

public:
    explicit PortalColorScheme(QDBusConnection bus) {
        if (!bus.isConnected())
            return;
        QDBusMessage read = QDBusMessage::createMethodCall(
            desktopPortal::service, desktopPortal::path, settingsInterface, u"Read"_s);
        read << appearanceGroup << colorSchemeKey;
        // A missing portal answers with an error at once; a slow one must not hold up the start.
        const QDBusMessage reply = bus.call(read, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            dark_ = darkFromColorScheme(unwrap(reply.arguments().constFirst()));
        // Subscribes even when the read failed, so a later signal can still supply the value. Qt
        // looks the slot up by this text at run time; its types have to match the slot's.
        bus.connect(desktopPortal::service, desktopPortal::path, settingsInterface,
                    u"SettingChanged"_s, this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

    std::optional<bool> prefersDark() const override { return dark_; }

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        // The signal covers the portal's other settings too.
        if (group != appearanceGroup || key != colorSchemeKey)
            return;
        dark_ = darkFromColorScheme(unwrap(value.variant()));
        if (onChanged)
            onChanged();
    }

private:
    // Empty both when the portal gave no answer and when it states no preference.
    std::optional<bool> dark_;
};

} // namespace

std::unique_ptr<ColorSchemePreference> portalColorScheme(QDBusConnection bus) {
    return std::make_unique<PortalColorScheme>(std::move(bus));
}

std::optional<bool> darkFromColorScheme(uint value) {
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

} // namespace thrumlet

#include "portal_color_scheme.moc"
