// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace thrumlet {

// Whether the desktop wants dark windows: the freedesktop appearance setting when a portal
// offers it (GNOME and KDE do), else the lightness of the application palette. Follows
// changes of either.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    explicit DesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    bool dark() const;

    // The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 no preference.
    static std::optional<bool> darkFromColorScheme(uint value);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<bool> portalDark_;
};

} // namespace thrumlet
