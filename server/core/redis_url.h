// SPDX-License-Identifier: MIT
#pragma once
// redis://[[USER]:PASSWORD@]HOST[:PORT][/DB], the address of a cluster's Redis.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

struct RedisAddress {
    std::string host;
    std::uint16_t port = 6379;
    unsigned database = 0;
    std::string user;
    std::string password;

    // HOST:PORT/DB, without the credentials: what logs may show.
    std::string display() const;
};

std::optional<RedisAddress> parseRedisUrl(std::string_view url);

// Where in the URL text the password lies (offset, length), so that a copy of it, such as
// the process's own arguments, can be blanked.
std::optional<std::pair<std::size_t, std::size_t>> redisUrlPasswordSpan(std::string_view url);

} // namespace thrumlet::server
