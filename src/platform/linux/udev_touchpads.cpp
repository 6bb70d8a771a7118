// SPDX-License-Identifier: MIT
#include "platform/linux/udev_touchpads.h"

#include <cstring>
#include <libudev.h>
#include <memory>

namespace thrumlet {
namespace {

// Lists the touchpads udev knows by scanning the input subsystem afresh on each call; nothing is
// kept between calls. Each udev object is held by a smart pointer with this deleter, so every
// early return releases what was obtained so far. The ID list is the device list reduced to its
// numbers, in the same order.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// One touchpad can appear in the input subsystem as a parent device and several nodes. Just the
// eventN ones pass, and the node check also keeps a null out of the string built from it later.
bool isEventNode(udev_device* device) {
    const char* sysname = udev_device_get_sysname(device);
    return sysname && std::strncmp(sysname, "event", 5) == 0 && udev_device_get_devnode(device);
}

} // namespace

std::vector<TouchpadDevice> touchpadDevices() {
    std::vector<TouchpadDevice> found;
    const UdevPtr<udev> context(udev_new());
    if (!context)
        return found;
    const UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    // A failure in any step gives an empty list, which callers cannot tell from a machine without
    // touchpads.
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "input") < 0 ||
        udev_enumerate_add_match_property(enumerate.get(), "ID_INPUT_TOUCHPAD", "1") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0)
        return found;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        // A device unplugged since the scan gives null here and is skipped.
        const UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device || !isEventNode(device.get()))
            continue;
        // The path belongs to the udev device, which is released at the end of this turn, so it is
        // copied into the string.
        found.push_back({static_cast<std::uint64_t>(udev_device_get_devnum(device.get())),
                         udev_device_get_devnode(device.get())});
    }
    return found;
}

std::vector<std::uint64_t> multitouchDeviceIDs() {
    std::vector<std::uint64_t> ids;
    for (const TouchpadDevice& device : touchpadDevices())
        ids.push_back(device.id);
    return ids;
}

} // namespace thrumlet
