// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace thrumlet {

// Remote procedure calls: a POST of a JSON object to the backend's rpc endpoint.
class RpcClient {
public:
    // Absent: no HTTP answer or a status outside 200..299. Present: the body as JSON, where a
    // bare scalar counts and an empty or unreadable body is null.
    using Done = std::function<void(std::optional<QJsonValue>)>;

    RpcClient(BackendSettings settings, std::chrono::milliseconds timeout);

    // `done` runs on the main thread; at once when the URL is unusable. A call in flight
    // completes even when this client is gone.
    void call(const QString& function, const QJsonObject& parameters, Done done) const;

private:
    BackendSettings settings_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<QNetworkAccessManager> network_;
};

} // namespace thrumlet
