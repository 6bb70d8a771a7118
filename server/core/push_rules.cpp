// SPDX-License-Identifier: MIT
#include "core/push_rules.h"

#include "core/push_endpoint.h"

#include <algorithm>

namespace thrumlet::server {
namespace {

// Decides where pushes may go and which targets need one. PushHosts holds lower-case entries, full
// names or "*." patterns, and allows() lowers a host the same way before comparing. endpointHost()
// takes a host in that form out of a URL, and targetsAway() filters a list of targets by the
// devices present.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Expects lowered text, as capitals are refused along with spaces, ports and anything outside
// ASCII.
bool plainHostName(std::string_view name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

} // namespace

PushHosts::PushHosts()
    : entries_{"fcm.googleapis.com", "updates.push.services.mozilla.com", "web.push.apple.com",
               "*.notify.windows.com"} {}

// Entries are collected first and stored only when all pass, so a bad one leaves the list as it
// was. An empty list or a trailing comma gives an empty name and fails.
bool PushHosts::add(std::string_view list) {
    std::vector<std::string> added;
    while (true) {
        const auto comma = list.find(',');
        std::string entry = lowered(list.substr(0, comma));
        // Only a leading "*." is taken off; a star anywhere else fails the check below.
        const std::string_view name =
            std::string_view(entry).substr(entry.rfind("*.", 0) == 0 ? 2 : 0);
        if (!plainHostName(name))
            return false;
        added.push_back(std::move(entry));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    if (builtIn_)
        entries_.clear();
    builtIn_ = false;
    entries_.insert(entries_.end(), added.begin(), added.end());
    return true;
}

bool PushHosts::allows(std::string_view host) const {
    const std::string name = lowered(host);
    return std::any_of(entries_.begin(), entries_.end(), [&](const std::string& entry) {
        if (entry.rfind("*.", 0) != 0)
            return entry == name;
        // The suffix keeps its dot: "*.notify.windows.com" gives ".notify.windows.com", which
        // takes "a.notify.windows.com" but neither "notify.windows.com" itself nor
        // "xnotify.windows.com".
        const std::string_view suffix = std::string_view(entry).substr(1);
        return name.size() > suffix.size() &&
               std::string_view(name).substr(name.size() - suffix.size()) == suffix;
    });
}

// Read as registration and delivery read it.
std::string endpointHost(std::string_view url) {
    const auto endpoint = parsePushEndpoint(url);
    return endpoint ? lowered(endpoint->host) : std::string();
}

std::vector<PushTarget> targetsAway(std::vector<PushTarget> targets,
                                    const std::vector<std::string>& presentDevices) {
    std::erase_if(targets, [&](const PushTarget& target) {
        return target.subscription.webPush() &&
               std::find(presentDevices.begin(), presentDevices.end(), target.device) !=
                   presentDevices.end();
    });
    return targets;
}

} // namespace thrumlet::server
