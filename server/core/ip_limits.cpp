// SPDX-License-Identifier: MIT
#include "core/ip_limits.h"

#include <algorithm>
#include <string_view>

namespace thrumlet::server {
namespace {

// Keeps an entry per address with its open connections, two token buckets and two hourly sets of
// names, and answers whether one more is within the limits. Connections are counted up and down,
// so an open that returned true needs its close. The other checks read the clock, lock the mutex,
// run the periodic cleanup and then spend a token or admit a name. One mutex covers all entries,
// and take, admit and forgetIdleLocked expect it to be held.
constexpr std::size_t cleanupEvery = 4096;

} // namespace

AddressLimiter::AddressLimiter(AddressLimits limits, Clock clock)
    : limits_(limits), clock_(std::move(clock)) {}

bool AddressLimiter::openConnection(const std::string& address) {
    const std::lock_guard lock(mutex_);
    Entry& entry = entries_[address];
    if (entry.connections >= limits_.connections)
        return false;
    ++entry.connections;
    return true;
}

void AddressLimiter::closeConnection(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(address);
    if (found != entries_.end() && found->second.connections > 0)
        --found->second.connections;
}

bool AddressLimiter::allowJoin(const std::string& address) {
    const auto now = clock_();
    const std::lock_guard lock(mutex_);
    // Must come before the entry is looked up: the cleanup erases from the map and could leave an
    // earlier reference dangling.
    forgetIdleLocked(now);
    return take(entries_[address].joins, limits_.joinsPerMinute, now);
}

bool AddressLimiter::allowRpc(const std::string& address) {
    const auto now = clock_();
    const std::lock_guard lock(mutex_);
    forgetIdleLocked(now);
    return take(entries_[address].rpcs, limits_.rpcPerMinute, now);
}

std::string codeOfTopic(const std::string& topic) {
    std::string_view code = topic;
    for (const std::string_view prefix : {"realtime:", "thrumlet-"})
        if (code.substr(0, prefix.size()) == prefix)
            code.remove_prefix(prefix.size());
    return std::string(code);
}

bool AddressLimiter::allowCode(const std::string& address, const std::string& code) {
    return allowName(&Entry::codes, limits_.codesPerHour, address, code);
}

bool AddressLimiter::allowDevice(const std::string& address, const std::string& device) {
    return allowName(&Entry::devices, limits_.devicesPerHour, address, device);
}

bool AddressLimiter::allowName(HourOfNames Entry::*hour, std::size_t perHour,
                               const std::string& address, const std::string& name) {
    const auto now = clock_();
    const std::lock_guard lock(mutex_);
    forgetIdleLocked(now);
    return admit(entries_[address].*hour, name, perHour, now);
}

bool AddressLimiter::admit(HourOfNames& hour, const std::string& name, std::size_t perHour,
                           std::chrono::steady_clock::time_point now) {
    // The hour is fixed, not sliding: it starts with its first name, and the whole set is dropped
    // once it is over.
    if (hour.over(now)) {
        hour.names.clear();
        hour.since = now;
    }
    if (hour.names.contains(name))
        return true;
    if (hour.names.size() >= perHour)
        return false;
    hour.names.insert(name);
    return true;
}

bool AddressLimiter::take(Bucket& bucket, std::size_t perMinute,
                          std::chrono::steady_clock::time_point now) {
    const double capacity = static_cast<double>(perMinute);
    if (bucket.tokens < 0) {
        bucket.tokens = capacity;
    } else {
        // At 600 a minute a bucket gains 10 tokens a second: from empty, 0.05 s gives 0.5 and a
        // refusal, 0.1 s gives 1 and a pass. The clock is read before the lock, so now may lie
        // before updated; the max keeps that from taking tokens away.
        const std::chrono::duration<double> elapsed = now - bucket.updated;
        bucket.tokens =
            std::min(capacity, bucket.tokens + std::max(0.0, elapsed.count()) * capacity / 60.0);
    }
    bucket.updated = now;
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}

void AddressLimiter::forgetIdleLocked(std::chrono::steady_clock::time_point now) {
    if (++callsSinceCleanup_ < cleanupEvery)
        return;
    callsSinceCleanup_ = 0;
    // An address without connections whose buckets have refilled carries no information.
    std::erase_if(entries_, [&](const auto& item) {
        // An entry with open connections must stay, or its count would start again from zero. A
        // minute refills a bucket from any level.
        const Entry& entry = item.second;
        const auto refilled = [&](const Bucket& bucket) {
            return bucket.tokens < 0 || now - bucket.updated >= std::chrono::minutes(1);
        };
        return entry.connections == 0 && refilled(entry.joins) && refilled(entry.rpcs) &&
               entry.codes.over(now) && entry.devices.over(now);
    });
}

} // namespace thrumlet::server
