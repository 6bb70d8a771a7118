// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace thrumlet {

// Every hot key of the app is known by the pair (signature, id); the id is the key's 1-based
// position in the registered list.
inline constexpr char hotKeySignature[] = "THRM";

// The keys the app registers, in id order: T (the quick-send target), then the digits 1 to 9
// (the first to ninth person), as macOS virtual key codes of the ANSI layout.
std::vector<int> quickSendKeyCodes();

// The id -> action table behind every hot-key backend. Entries are replaced, never removed.
class HotKeyActions {
public:
    // Stores the actions of `keys` under the ids 1, 2, ...
    void store(const std::vector<HotKey>& keys);
    // Runs the action stored under `id`; false when there is none.
    bool dispatch(std::uint32_t id) const;

private:
    std::map<std::uint32_t, std::function<void()>> actions_;
};

// Shortcut names for services that identify keys by text: "THRM-1", "THRM-2", ...
QString hotKeyName(std::uint32_t id);
// The id of a name made by hotKeyName; nothing for other names.
std::optional<std::uint32_t> hotKeyIdFromName(const QString& name);

} // namespace thrumlet
