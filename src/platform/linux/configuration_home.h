// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// The user's configuration home and the files the app keeps under it. Worked out once at start
// and handed down, so every part of one run reads the same place.
struct ConfigurationHome {
    // $XDG_CONFIG_HOME, ~/.config when unset.
    QString root;

    // One configuration home, one running app.
    QString directory() const { return root + QStringLiteral("/thrumlet"); }
    QString preferencesFile() const { return root + QStringLiteral("/thrumlet/thrumlet.conf"); }
    QString backendFile() const { return root + QStringLiteral("/thrumlet/backend.conf"); }
    QString updatesFile() const { return root + QStringLiteral("/thrumlet/updates.conf"); }
    QString autostartDirectory() const { return root + QStringLiteral("/autostart"); }
};

ConfigurationHome linuxConfigurationHome();

} // namespace thrumlet
