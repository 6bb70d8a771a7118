// SPDX-License-Identifier: MIT
#pragma once
// Per-address protection: open connections, joins per minute and RPC calls per minute, so
// that pairing codes cannot be enumerated from one address.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace thrumlet::server {

struct AddressLimits {
    std::size_t connections = 256;
    std::size_t joinsPerMinute = 600;
    std::size_t rpcPerMinute = 1200;
    // Distinct pairing codes one address may touch in an hour: a person uses a few, a
    // guesser needs millions.
    std::size_t codesPerHour = 100;
};

// The pairing code a channel topic belongs to ("realtime:thrumlet-K7PQ2M" -> "K7PQ2M"), so that
// joining a code's channel and calling for it count as one code; other topics as themselves.
std::string codeOfTopic(const std::string& topic);

class AddressLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit AddressLimiter(AddressLimits limits, Clock clock = std::chrono::steady_clock::now);

    // False when the address already holds its share; nothing is counted then.
    bool openConnection(const std::string& address);
    void closeConnection(const std::string& address);
    bool allowJoin(const std::string& address);
    bool allowRpc(const std::string& address);
    // True for a code the address already used this hour, or a new one within its share.
    bool allowCode(const std::string& address, const std::string& code);

private:
    // A bucket of one minute's allowance, refilled continuously.
    struct Bucket {
        double tokens = -1; // negative: not used yet, i.e. full
        std::chrono::steady_clock::time_point updated;
    };
    struct Entry {
        std::size_t connections = 0;
        Bucket joins;
        Bucket rpcs;
        std::chrono::steady_clock::time_point codesSince;
        std::unordered_set<std::string> codes;
    };

    bool take(Bucket& bucket, std::size_t perMinute, std::chrono::steady_clock::time_point now);
    void forgetIdleLocked(std::chrono::steady_clock::time_point now);

    AddressLimits limits_;
    Clock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t callsSinceCleanup_ = 0;
};

} // namespace thrumlet::server
