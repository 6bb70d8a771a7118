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
    // Distinct device ids one address may call for in an hour. Each new id can have every
    // thump of a code marked for it again, so ids made up per call would grow the mailbox
    // hundreds of rows at a time; a household has a handful.
    std::size_t devicesPerHour = 100;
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
    // The same for device ids (p_me, p_sender).
    bool allowDevice(const std::string& address, const std::string& device);

private:
    // A bucket of one minute's allowance, refilled continuously.
    struct Bucket {
        double tokens = -1; // negative: not used yet, i.e. full
        std::chrono::steady_clock::time_point updated;
    };
    // Distinct names used in the hour that began with the first of them.
    struct HourOfNames {
        std::chrono::steady_clock::time_point since;
        std::unordered_set<std::string> names;
        bool over(std::chrono::steady_clock::time_point now) const {
            return names.empty() || now - since >= std::chrono::hours(1);
        }
    };
    struct Entry {
        std::size_t connections = 0;
        Bucket joins;
        Bucket rpcs;
        HourOfNames codes;
        HourOfNames devices;
    };

    bool take(Bucket& bucket, std::size_t perMinute, std::chrono::steady_clock::time_point now);
    static bool admit(HourOfNames& hour, const std::string& name, std::size_t perHour,
                      std::chrono::steady_clock::time_point now);
    bool allowName(HourOfNames Entry::*hour, std::size_t perHour, const std::string& address,
                   const std::string& name);
    void forgetIdleLocked(std::chrono::steady_clock::time_point now);

    AddressLimits limits_;
    Clock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t callsSinceCleanup_ = 0;
};

} // namespace thrumlet::server
