// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"
#include "relay/mailbox.h"
#include "relay/presence.h"
#include "relay/rpc_client.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace thrumlet {

class ChannelSocket;

struct RelayTimings {
    std::chrono::milliseconds heartbeat{25000};
    std::chrono::milliseconds reconnect{3000};
    std::chrono::milliseconds requestTimeout{60000};
};

// The client of one pairing code's realtime channel and of its mailbox. Lives on the main
// thread; every callback runs there. Reconnects by itself after any socket failure.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    static std::shared_ptr<Relay> create(QString myID,
                                         BackendSettings settings = BackendSettings::current(),
                                         RelayTimings timings = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::function<void(const std::vector<Thump>&)> onThumps;
    std::function<void(const PresenceMap&)> onPresence;
    std::function<void(const QString&)> onStatus;

    const QString& myID() const { return myID_; }
    const QString& code() const { return code_; }
    void setCode(const QString& code) { code_ = code; }
    bool joined() const { return joined_; }
    const PresenceMap& presence() const { return presence_; }

    // Starts over on the channel of `code`; an empty code disconnects ("Not paired").
    void connect(const QString& code);
    // Remembers this client's meta and announces it now if joined, else after the next join.
    void track(const Meta& meta);
    // Stores a thump in the mailbox and, when joined, rings the channel. true = stored.
    void sendThump(const QString& pattern, const QString& from, std::function<void(bool)> done);
    // Whether the other side can be reached by push; never answers without a code.
    void hasPush(std::function<void(bool)> done);
    // Dispatches one incoming frame; malformed frames are dropped.
    void handle(const QString& text);

private:
    Relay(QString myID, BackendSettings settings, RelayTimings timings);

    QString topic() const;
    QString push(const QString& topic, const QString& event, const QJsonObject& payload);
    void socketFailed(std::int64_t generation);
    void joinReplied(const QJsonObject& payload);
    void takeMailbox();
    void reportStatus(const QString& status) const;

    QString myID_;
    BackendSettings settings_;
    RelayTimings timings_;
    RpcClient rpc_;
    QString code_;
    ChannelSocket* socket_ = nullptr;
    std::int64_t ref_ = 0;
    QString joinRef_;
    bool joined_ = false;
    std::int64_t generation_ = 0;
    PresenceMap presence_;
    Meta myMeta_;
    std::unique_ptr<QTimer> heartbeat_;
};

} // namespace thrumlet
