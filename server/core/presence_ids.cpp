// SPDX-License-Identifier: MIT
#include "core/presence_ids.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

namespace thrumlet::server {
namespace {

// Makes the two kinds of identifier that presence uses, both from one process-wide random engine
// behind a mutex. newPresenceRef joins a prefix drawn once with a counter, so that references from
// one process differ; newPresenceKey draws fresh bits for each call. Both may be called from
// several threads at once.
std::uint64_t randomWord() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    const std::lock_guard lock(mutex);
    return engine();
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes the lowest six bits first and pads with A: 65 in 10 digits gives BBAAAAAAAA.
void appendBase64(std::string& out, std::uint64_t value, int digits) {
    for (int i = 0; i < digits; ++i) {
        out.push_back(alphabet[value & 63u]);
        value >>= 6;
    }
}

} // namespace

std::string newPresenceRef() {
    // A random prefix per process keeps references from a restarted server distinct.
    static const std::uint64_t prefix = randomWord();
    static std::atomic<std::uint64_t> counter{0};
    std::string out;
    out.reserve(16);
    appendBase64(out, prefix, 6);
    // Distinct numbers need only the atomic increment, hence the relaxed order.
    appendBase64(out, counter.fetch_add(1, std::memory_order_relaxed), 10);
    return out;
}

std::string newPresenceKey() {
    std::array<std::uint64_t, 2> words{randomWord(), randomWord()};
    // Bits 12 to 15 print as the 13th hex digit, right after the second hyphen.
    words[0] = (words[0] & ~0xF000ull) | 0x4000ull;                        // version 4
    words[1] = (words[1] & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 1
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int word = 0; word < 2; ++word) {
        for (int nibble = 15; nibble >= 0; --nibble) {
            const int position = word * 16 + (15 - nibble);
            if (position == 8 || position == 12 || position == 16 || position == 20)
                out.push_back('-');
            out.push_back(hex[(words[static_cast<std::size_t>(word)] >> (nibble * 4)) & 15u]);
        }
    }
    return out;
}

} // namespace thrumlet::server
