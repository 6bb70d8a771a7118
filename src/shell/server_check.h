// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "relay/backend_probe.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace thrumlet {

// Checks the server new codes meet on when the app starts, as `thrumlet --backend` does, and
// puts what is wrong with it in the model's serverProblem: a first start with nothing running
// there then says why nothing connects, and what to do. While it is not usable it is checked
// again now and then, and whenever a connection changes; once it works the check rests.
class ServerCheck : public QObject {
    Q_OBJECT

public:
    struct Timing {
        // How long one check may take.
        std::chrono::milliseconds timeout = std::chrono::seconds(10);
        // How soon a server found unusable is checked again.
        std::chrono::milliseconds retry = std::chrono::seconds(30);
    };

    explicit ServerCheck(ViewModel& model) : ServerCheck(model, Timing()) {}
    ServerCheck(ViewModel& model, Timing timing);

    void start();

private:
    void check();
    void checked(const BackendProbeResult& result);
    // The problem matters while nobody is paired or someone meets on the default.
    void publish();

    ViewModel& model_;
    Timing timing_;
    QTimer retry_;
    std::shared_ptr<void> probe_;
    bool checking_ = false;
    BackendProbeResult::Outcome outcome_ = BackendProbeResult::Outcome::usable;
};

} // namespace thrumlet
