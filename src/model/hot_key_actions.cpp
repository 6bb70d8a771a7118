// SPDX-License-Identifier: MIT
#include "model/hot_key_actions.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

std::vector<int> quickSendKeyCodes() {
    // Order matters, not value: position gives the id, and the model binds the first entry to the
    // quick-send target and the rest to people in turn. The codes are not in numeric order, so
    // sorting them would swap digits.
    return {17, 18, 19, 20, 21, 23, 22, 26, 28, 25};
}

void HotKeyActions::store(const std::vector<HotKey>& keys) {
    std::uint32_t id = 0;
    for (const HotKey& key : keys)
        actions_[++id] = key.action;
}

bool HotKeyActions::dispatch(std::uint32_t id) const {
    const auto found = actions_.find(id);
    // An empty function counts as no action, since calling it would throw.
    if (found == actions_.end() || !found->second)
        return false;
    found->second();
    return true;
}

QString hotKeyName(std::uint32_t id) {
    return QString::fromLatin1(hotKeySignature) + u'-' + QString::number(id);
}

std::optional<std::uint32_t> hotKeyIdFromName(const QString& name) {
    const QString prefix = QString::fromLatin1(hotKeySignature) + u'-';
    if (!name.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const uint id = name.mid(prefix.size()).toUInt(&ok);
    // Ids start at 1, so "THRM-0" is refused like "THRM-" or "THRM-x".
    if (!ok || id == 0)
        return std::nullopt;
    return id;
}

} // namespace thrumlet
