// SPDX-License-Identifier: MIT
#include "platform/linux/linux_model_services.h"

#include "platform/linux/hot_keys_linux.h"
#include "platform/linux/idle_time_linux.h"
#include "platform/linux/linux_haptics_parts.h"
#include "platform/linux/machine_name.h"
#include "platform/linux/xdg_autostart_login_item.h"

#include <QCoreApplication>

namespace thrumlet {

// Fills in the model's services one by one, most from a factory of their own. Some of these wait
// for an answer while they are made, such as the first idle question. Touch input is created last
// and passed into the haptics parts.
ModelServices linuxModelServices(const ConfigurationHome& home, RelayFactory relays) {
    ModelServices services;
    services.preferencesFile = home.preferencesFile();
    services.relays = std::move(relays);
    services.idleTime = linuxIdleTime();
    services.machineName = linuxMachineName();
    services.loginItem =
        xdgAutostartLoginItem(home.autostartDirectory(), QCoreApplication::applicationFilePath());
    services.hotKeys = linuxHotKeys();
    // Work is queued to the application object's event loop, so it runs later on that object's
    // thread and not inside the call, whichever thread posts it.
    auto touch = std::make_shared<TouchInput>([](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                  Qt::QueuedConnection);
    });
    services.haptics = linuxHapticsParts(std::move(touch));
    return services;
}

} // namespace thrumlet
