// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace thrumlet {

// The desktop's pop-up notices, for desktops where no tray icon can glow.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows the notice for `key`, replacing the one shown for it before. Returns at once;
    // a desktop without notices shows nothing.
    virtual void show(const QString& key, const QString& summary, const QString& body) = 0;
    // Called on the main thread when the user clicks one of these notices.
    std::function<void()> onActivated;
};

} // namespace thrumlet
