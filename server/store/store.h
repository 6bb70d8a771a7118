// SPDX-License-Identifier: MIT
#pragma once
// The mailbox: thumps per pairing code, handed to each other device of the code once, and
// the push endpoints of the phone companions. Calls block; run them off the I/O threads.
#include "wire_limits.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace thrumlet::server {

struct StoredThump {
    std::int64_t id = 0;
    std::string pattern;
    std::string fromName;
    bool operator==(const StoredThump&) const = default;
};

// What the sender may learn of one of its thumps.
struct ThumpReceipt {
    std::int64_t id = 0;
    bool delivered = false; // handed to another device of the code
    std::string feltAt;     // when first felt, UTC as 2026-12-19T10:42:00Z; empty until then
    bool operator==(const ThumpReceipt&) const = default;
};

// A pairing code is a handful of devices; one thump never fans out to more than this.
constexpr std::int64_t maxPushEndpointsPerThump = 8;
// Endpoints kept per code. A registration beyond it drops the code's least recently
// registered one: refusing instead would let whoever fills a code first keep its phones out
// for good, while a phone that registers again (as push clients do when they start) is back.
constexpr std::int64_t maxPushEndpointsPerCode = 8;

// Where a device wants to hear of thumps: a plain webhook, or a browser's Web Push
// subscription when it carries the browser's keys (p256dh and auth, base64url).
struct PushSubscription {
    PushSubscription(std::string url, std::string p256dhKey = {}, std::string authSecret = {})
        : endpoint(std::move(url)), p256dh(std::move(p256dhKey)), auth(std::move(authSecret)) {}
    std::string endpoint;
    std::string p256dh;
    std::string auth;
    bool webPush() const { return !p256dh.empty(); }
    bool operator==(const PushSubscription&) const = default;
};

struct PushTarget {
    std::string device; // the device's key, as presence shows it
    PushSubscription subscription;
    bool operator==(const PushTarget&) const = default;
};

struct MailboxLimits {
    std::chrono::seconds retention{std::chrono::hours(24 * 30)};
    std::int64_t maxThumpsPerCode = 500;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // What a send did: stored (with the mailbox id where the store can tell it), or nothing at
    // all, as the code already holds the sender's thump named thumpId (a client's retry).
    struct SentThump {
        bool stored = true;
        std::optional<std::int64_t> id = {};
    };
    // Returns once the thump is durably stored. An empty thumpId names nothing, so such a
    // thump is always stored.
    virtual SentThump sendThump(const std::string& code, const std::string& sender,
                                const std::string& from, const std::string& pattern,
                                const std::string& thumpId) = 0;
    SentThump sendThump(const std::string& code, const std::string& sender, const std::string& from,
                        const std::string& pattern) {
        return sendThump(code, sender, from, pattern, {});
    }
    // Every thump of the code not yet handed to me and not sent by me, in rising id order,
    // marked as handed over in the same transaction.
    virtual std::vector<StoredThump> takeThumps(const std::string& code, const std::string& me) = 0;
    // The same thumps without marking them, at most maximumThumpsPerPeek, oldest first: they
    // are handed over again until acknowledged, so an answer lost on the way loses nothing.
    virtual std::vector<StoredThump> peekThumps(const std::string& code, const std::string& me) = 0;
    // Marks those ids that are other devices' thumps of the code as handed to me; ids of
    // other codes, my own and ones already marked are passed over. At most maximumThumpsPerPeek
    // ids.
    virtual void ackThumps(const std::string& code, const std::string& me,
                           const std::vector<std::int64_t>& ids) = 0;
    // Records that I played those ids to my person, with the time of the first such call; the
    // same ids as ackThumps count.
    virtual void feltThumps(const std::string& code, const std::string& me,
                            const std::vector<std::int64_t>& ids) = 0;
    // My newest maximumReceiptsPerAnswer thumps of the code still kept, in rising id order.
    virtual std::vector<ThumpReceipt> thumpReceipts(const std::string& code,
                                                    const std::string& me) = 0;
    virtual bool hasPush(const std::string& code, const std::string& me) = 0;
    // Replaces my endpoint of the code; keeps the newest maxPushEndpointsPerCode of the code.
    virtual void registerPush(const std::string& code, const std::string& me,
                              const PushSubscription& subscription) = 0;
    virtual void unregisterPush(const std::string& code, const std::string& me) = 0;
    // The endpoints of the code's devices other than sender, newest registration first, at
    // most maxPushEndpointsPerThump of them.
    virtual std::vector<PushTarget> pushTargets(const std::string& code,
                                                const std::string& sender) = 0;
    // Drops a device's endpoint that its push service says is gone for good, unless the
    // device has registered another one meanwhile. device is the device's key.
    virtual void removeGonePush(const std::string& code, const std::string& device,
                                const std::string& endpoint) = 0;
    // Drops expired thumps and their delivery marks.
    virtual void removeExpired() = 0;

    // Runs several calls as one transaction, so that they share one commit (and one disk
    // sync); a call that fails inside is undone alone. Returns whether the commit succeeded,
    // or throws StoreError with the cause. Stores without such grouping simply run the calls.
    virtual bool runBatch(const std::function<void()>& calls) {
        calls();
        return true;
    }
    virtual bool groupsCommits() const { return false; }
    // A grouping store may commit without waiting for the disk and flush several commits at
    // once afterwards: then a committed batch is durable only once flushCommitted() has
    // returned true, and the next batch may run meanwhile.
    virtual bool flushesApart() const { return false; }
    // Puts every commit made so far on the disk; false when that failed. Called on another
    // thread than the calls, while they go on.
    virtual bool flushCommitted() { return true; }
};

std::unique_ptr<Store> openSqliteStore(const std::string& path, const MailboxLimits& limits);
std::unique_ptr<Store> openPostgresStore(const std::string& connectionString,
                                         const MailboxLimits& limits);

} // namespace thrumlet::server
