// SPDX-License-Identifier: MIT
#pragma once
// Posts {"code","from","pattern"} to the push endpoints of a code's other devices, off the
// request path: 10-second time-out, one retry, failures logged without the full URL.
#include <memory>
#include <string>
#include <vector>

namespace thrumlet::server {

class PushSender {
public:
    explicit PushSender(bool allowLoopbackHttp);
    ~PushSender();
    PushSender(const PushSender&) = delete;
    PushSender& operator=(const PushSender&) = delete;

    void deliver(std::vector<std::string> endpoints, const std::string& code,
                 const std::string& from, const std::string& pattern);
    // Lets running deliveries finish (each is bounded by its time-outs), then stops.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace thrumlet::server
