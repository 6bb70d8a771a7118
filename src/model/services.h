// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace thrumlet {

// How long the user has been away from the keyboard, pointer and touchpad.
class IdleTime {
public:
    virtual ~IdleTime() = default;
    // Nothing when the desktop cannot tell.
    virtual std::optional<double> secondsSinceLastInput() = 0;
    // Whether watchNextInput() works here; where it does not, callers ask on a schedule.
    virtual bool reportsInput() { return false; }
    // Calls `input` once, on the main thread, at the first input after this call; a later call
    // replaces the earlier one.
    virtual void watchNextInput(std::function<void()> /*input*/) {}
};

// The name partners see for this computer.
class MachineName {
public:
    virtual ~MachineName() = default;
    // Nothing (or an empty text) when the system has no usable name.
    virtual std::optional<QString> userVisibleName() = 0;
};

// The values are the ones the settings switch and the texts are built around.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// Starting the app when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Each gives a readable reason when it fails, nothing on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual LoginItemStatus status() = 0;
};

// One system-wide key: a key position given as a macOS virtual key code (ANSI layout), always
// with Control and Option (Alt) held.
struct HotKey {
    int keyCode = 0;
    std::function<void()> action;
};

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // The key at position i gets the id i + 1. Keys the system refuses are skipped.
    virtual void registerHotKeys(const std::vector<HotKey>& keys) = 0;

    // The ids the system actually holds for us, told once they are known (a desktop that asks
    // the user to confirm tells later). Nobody promises a key that was never told here.
    std::function<void(const std::vector<std::uint32_t>& ids)> onRegistered;

protected:
    void reportRegistered(const std::vector<std::uint32_t>& ids) const {
        if (onRegistered)
            onRegistered(ids);
    }
};

// The desktop's stated preference for dark or light windows.
class ColorSchemePreference {
public:
    virtual ~ColorSchemePreference() = default;
    // true: dark, false: light; nothing when the desktop states none.
    virtual std::optional<bool> prefersDark() const = 0;
    // Runs on the main thread after every change.
    std::function<void()> onChanged;
};

} // namespace thrumlet
