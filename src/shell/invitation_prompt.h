// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "relay/backend_probe.h"
#include "relay/invitation_link.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace thrumlet {

// What an opened invitation link is about to do, until the user joins or cancels: the code,
// the server's host and whether this computer has met there before. Joining checks the server
// first, as `thrumlet --backend` does, and saves the person only once it checks out.
class InvitationPrompt : public QObject {
    Q_OBJECT

public:
    enum class Stage {
        confirming,    // Join or Cancel
        checking,      // Join pressed, the server is being tried
        serverProblem, // the server did not check out: `message` says why; Join tries again
        refused,       // the link itself is unusable: `message` says why
        alreadyPaired, // the code is paired here already; nothing changed
        joined,        // saved and connecting
    };

    InvitationPrompt(ViewModel& model, const QString& link,
                     std::chrono::milliseconds checkTimeout = std::chrono::seconds(10));

    Stage stage() const { return stage_; }
    const QString& code() const { return code_; }
    // The server's host, with its port when it has one.
    const QString& host() const { return host_; }
    bool newServer() const { return newServer_; }
    const QString& message() const { return message_; }

public slots:
    // Checks the server, then pairs; only from confirming or serverProblem.
    void join();

public:
signals:
    void changed();

private:
    void checked(const BackendProbeResult& result);
    void setStage(Stage stage, QString message = {});

    ViewModel& model_;
    std::chrono::milliseconds checkTimeout_;
    Stage stage_ = Stage::confirming;
    QString code_;
    QString host_;
    bool newServer_ = false;
    QString message_;
    BackendSettings backend_;
    std::shared_ptr<void> check_;
};

} // namespace thrumlet
