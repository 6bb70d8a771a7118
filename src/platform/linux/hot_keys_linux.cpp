// SPDX-License-Identifier: MIT
#include "platform/linux/hot_keys_linux.h"

#include "platform/linux/log.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

class NoHotKeys final : public HotKeys {
public:
    void registerHotKeys(const std::vector<HotKey>&) override {}
};

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s;
}

} // namespace

std::unique_ptr<HotKeys> linuxHotKeys() {
    // Grabs through XWayland only see keys while an X window has focus, so Wayland asks the
    // portal first.
    if (!waylandSession())
        if (std::unique_ptr<HotKeys> x11 = x11HotKeys())
            return x11;
    if (std::unique_ptr<HotKeys> portal = portalHotKeys())
        return portal;
    qCInfo(platformLog) << "Global hot keys are off: this desktop offers no way to register them";
    return std::make_unique<NoHotKeys>();
}

} // namespace thrumlet
