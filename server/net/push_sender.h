// SPDX-License-Identifier: MIT
#pragma once
// Posts {"code","from","pattern"} to the push endpoints of a code's other devices, off the
// request path: 10-second time-out, one retry, failures logged without the full URL. To a
// browser's Web Push subscription it goes encrypted for that browser and signed with the
// server's VAPID key; a subscription its push service calls gone is handed to `gone`. Each
// code has its own share of the deliveries in flight and waiting (see PushQueue).
#include "store/store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace thrumlet::server {

class VapidKey;

struct PushNotice {
    std::string code;
    std::string from;
    std::string pattern;
};

class PushSender {
public:
    using Gone = std::function<void(const PushTarget&)>;

    // vapid and vapidSubject (a mailto: or https: contact, may be empty) sign Web Push
    // messages; the key must outlive the sender.
    PushSender(bool allowLoopbackHttp, const VapidKey& vapid, const std::string& vapidSubject);
    ~PushSender();
    PushSender(const PushSender&) = delete;
    PushSender& operator=(const PushSender&) = delete;

    void deliver(std::vector<PushTarget> targets, const PushNotice& notice, Gone gone);
    // Lets running deliveries finish (each is bounded by its time-outs), then stops.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace thrumlet::server
