// SPDX-License-Identifier: MIT
#pragma once

#include "model/hot_key_actions.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace thrumlet {

// Hot keys through the desktop portal's GlobalShortcuts interface: one session, the keys bound
// with Control+Alt as the preferred trigger (the desktop may ask the user to confirm or change
// them), presses delivered by its Activated signal on the main loop.
class PortalHotKeys final : public QObject, public HotKeys {
    Q_OBJECT
public:
    // True when the session bus has a portal that offers GlobalShortcuts.
    static bool available();

    PortalHotKeys();
    void registerHotKeys(const std::vector<HotKey>& keys) override;

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void bound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    // Requests answer through a Response signal on a path known before the call is made.
    QString expectRequest(const QString& token, const char* slot);
    void bindShortcuts();

    HotKeyActions actions_;
    std::vector<int> keyCodes_;
    QString session_;
};

} // namespace thrumlet
