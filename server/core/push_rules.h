// SPDX-License-Identifier: MIT
#pragma once
// Where Web Push messages may go, and to whom a thump is pushed.
#include "store/store.h"

#include <string>
#include <string_view>
#include <vector>

namespace thrumlet::server {

// The push services a browser subscription may name. A subscription's endpoint is chosen by
// the browser's vendor, so the list is short; an entry "*.example.com" takes its subdomains.
class PushHosts {
public:
    // The services of the common browsers.
    PushHosts();

    // Replaces the built-in list on the first call, then adds: a comma-separated list of
    // host names. False (and nothing added) for an entry that is not a plain host name.
    bool add(std::string_view list);
    bool allows(std::string_view host) const;
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    bool builtIn_ = true;
};

// The host of an http(s) endpoint URL, lower-cased; empty when it has none.
std::string endpointHost(std::string_view url);

// The targets to push a thump to: every webhook, and the browser subscriptions of devices
// that are not on the code's channel (those hear the doorbell already).
std::vector<PushTarget> targetsAway(std::vector<PushTarget> targets,
                                    const std::vector<std::string>& presentDevices);

} // namespace thrumlet::server
