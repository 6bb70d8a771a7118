// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace thrumlet {

// What came back from one remote call.
struct CallAnswer {
    // Absent: no answer or a failure status. Present: the answer's body as JSON, where a bare
    // scalar counts and an empty or unreadable body is null.
    std::optional<QJsonValue> value;
    // The backend has no function of that name and parameters (PostgREST's PGRST202).
    bool functionMissing = false;
    // The HTTP status of a failure; 0 when no answer came (the call may have been done).
    int status = 0;
};

// The backend's remote procedures, called by name with a JSON object of parameters.
class RemoteCalls {
public:
    using Done = std::function<void(CallAnswer)>;

    virtual ~RemoteCalls() = default;
    // `done` runs on the main thread, at once when the call cannot be made. A call in flight
    // completes even when this object is gone.
    virtual void call(const QString& function, const QJsonObject& parameters, Done done) = 0;
};

} // namespace thrumlet
