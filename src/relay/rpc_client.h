// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"
#include "relay/remote_calls.h"

#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace thrumlet {

// Remote procedure calls over HTTP: a POST of a JSON object to the backend's rpc endpoint. A
// status outside 200..299 is a failure; its body, if any, is logged, except PostgREST's answer
// for a missing function, which is reported to the caller instead.
class RpcClient final : public RemoteCalls {
public:
    RpcClient(BackendSettings settings, std::chrono::milliseconds timeout);

    void call(const QString& function, const QJsonObject& parameters, Done done) override;

private:
    BackendSettings settings_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<QNetworkAccessManager> network_;
    // Set by a call that got no answer: the next call starts on a manager of its own.
    std::shared_ptr<bool> networkFailed_ = std::make_shared<bool>(false);
};

} // namespace thrumlet
