// SPDX-License-Identifier: MIT
#pragma once
// GET /join/CODE: the page an invitation link opens for someone who may not have the app yet.
#include "core/rpc.h"

#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

struct JoinPageSettings {
    // The base URL the app is to meet on; empty means this server as the request reached it.
    std::string publicUrl;
    // The publishable key the app link carries.
    std::string key;
    // Where to get the app.
    std::string downloadUrl;
    // This server serves the phone companion at /app/.
    bool phoneApp = false;
};

// The code of a join path ("/join/K7PQ2M"), percent-decoded; nothing when the path is not one
// or the code is not 6 to 64 letters and digits (ASCII, or any character beyond it).
std::optional<std::string> joinPathCode(std::string_view path);

// The page for `code`, or the plain 404 page when `code` is empty. `host` is the request's
// Host header, used when no public URL is set; `tls` says whether it came over TLS. Either
// way the answer carries a Content-Security-Policy that allows no script and nothing from
// elsewhere.
HttpAnswer joinPage(const std::optional<std::string>& code, const JoinPageSettings& settings,
                    std::string_view host, bool tls);

// The style of the page, whose hash the policy names.
std::string_view joinPageStyle();
// The Content-Security-Policy of both pages.
std::string_view joinPagePolicy();

} // namespace thrumlet::server
