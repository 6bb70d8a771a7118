// SPDX-License-Identifier: MIT
#include "core/remote_presence.h"

namespace thrumlet::server {
namespace {

// Keeps the entries of other nodes as node, then member, then entry, and turns changes to them
// into joins and leaves. apply() compares one node before and after a change and replace()
// compares two whole maps, both through diffNode(); addTo() writes the current entries in the same
// shape. Entries with an equal key share one metas array, whichever node holds them.
void addEntry(nlohmann::json& presence, const PresenceEntry& entry) {
    auto& slot = presence[entry.key];
    // Indexing a missing key creates it as null, which marks the first entry for that key.
    if (slot.is_null())
        slot = {{"metas", nlohmann::json::array()}};
    slot["metas"].push_back(entry.meta);
}

// What members must be told to go from one node's entries to another's.
void diffNode(const RemotePresence::Entries& before, const RemotePresence::Entries& after,
              PresenceDiff& diff) {
    for (const auto& [member, entry] : before) {
        const auto now = after.find(member);
        // A changed entry goes into both halves: its old meta leaves and its new one joins. An
        // equal entry goes into neither.
        if (now == after.end() || now->second != entry)
            addEntry(diff.leaves, entry);
    }
    for (const auto& [member, entry] : after) {
        const auto was = before.find(member);
        if (was == before.end() || was->second != entry)
            addEntry(diff.joins, entry);
    }
}

// entriesOf() returns a reference, so the empty result has to be an object that outlives the call.
const RemotePresence::Entries noEntries;

const RemotePresence::Entries& entriesOf(const RemotePresence::Nodes& nodes,
                                         const std::string& node) {
    const auto found = nodes.find(node);
    return found == nodes.end() ? noEntries : found->second;
}

} // namespace

void RemotePresence::applyTo(Nodes& nodes, const RemotePresenceChange& change) {
    switch (change.kind) {
    case RemotePresenceChange::Kind::set:
        nodes[change.node][change.member] = change.entry;
        return;
    case RemotePresenceChange::Kind::erase: {
        const auto node = nodes.find(change.node);
        if (node == nodes.end())
            return;
        node->second.erase(change.member);
        // A node goes with its last entry, just as an empty replaceNode removes it.
        if (node->second.empty())
            nodes.erase(node);
        return;
    }
    case RemotePresenceChange::Kind::replaceNode:
        if (change.entries.empty())
            nodes.erase(change.node);
        else
            nodes[change.node] = change.entries;
        return;
    }
}

PresenceDiff RemotePresence::apply(const RemotePresenceChange& change) {
    // This must be a copy, because applyTo() changes or erases the very entries it would refer to.
    const Entries before = entriesOf(nodes_, change.node);
    applyTo(nodes_, change);
    PresenceDiff diff;
    diffNode(before, entriesOf(nodes_, change.node), diff);
    return diff;
}

PresenceDiff RemotePresence::replace(Nodes nodes) {
    PresenceDiff diff;
    // Known nodes are compared here, and one absent from the new map has all its entries leave.
    // The second loop takes only new nodes, so none is compared twice.
    for (const auto& [node, entries] : nodes_)
        diffNode(entries, entriesOf(nodes, node), diff);
    for (const auto& [node, entries] : nodes)
        if (nodes_.find(node) == nodes_.end())
            diffNode(noEntries, entries, diff);
    nodes_ = std::move(nodes);
    return diff;
}

std::size_t RemotePresence::size() const {
    std::size_t count = 0;
    for (const auto& [node, entries] : nodes_)
        count += entries.size();
    return count;
}

void RemotePresence::addTo(nlohmann::json& state) const {
    for (const auto& [node, entries] : nodes_)
        for (const auto& [member, entry] : entries)
            addEntry(state, entry);
}

} // namespace thrumlet::server
