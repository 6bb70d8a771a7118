// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>

namespace thrumlet::server {

// Log forms that keep pairing codes and push endpoints private.
std::string redactedCode(std::string_view code);
std::string redactedEndpoint(std::string_view url);

} // namespace thrumlet::server
