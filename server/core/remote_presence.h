// SPDX-License-Identifier: MIT
#pragma once
// The presence entries other nodes hold for one topic, and the diffs their changes make.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace thrumlet::server {

struct PresenceEntry {
    std::string key;
    nlohmann::json meta; // as members see it, with its phx_ref

    bool operator==(const PresenceEntry&) const = default;
};

// joins and leaves as a presence_diff carries them: key -> {"metas": [...]}.
struct PresenceDiff {
    nlohmann::json joins = nlohmann::json::object();
    nlohmann::json leaves = nlohmann::json::object();

    bool empty() const { return joins.empty() && leaves.empty(); }
};

// One change a node announces: an entry set or erased, or all of the node's entries
// replaced (an empty replacement: the node is gone).
struct RemotePresenceChange {
    enum class Kind { set, erase, replaceNode };
    using Entries = std::map<std::uint64_t, PresenceEntry>;

    Kind kind = Kind::set;
    std::string node;
    std::uint64_t member = 0;
    PresenceEntry entry;
    Entries entries;
};

class RemotePresence {
public:
    using Entries = RemotePresenceChange::Entries;
    using Nodes = std::map<std::string, Entries>;

    // Applies a change to a plain map of nodes (no diff), as when replaying buffered changes.
    static void applyTo(Nodes& nodes, const RemotePresenceChange& change);

    PresenceDiff apply(const RemotePresenceChange& change);
    PresenceDiff replace(Nodes nodes);
    // Adds every entry to a presence_state object.
    void addTo(nlohmann::json& state) const;
    // The number of entries over all nodes.
    std::size_t size() const;

private:
    Nodes nodes_;
};

} // namespace thrumlet::server
