// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"
#include "relay/channel_transport.h"
#include "relay/connection_state.h"
#include "relay/mailbox.h"
#include "relay/mailbox_reader.h"
#include "relay/presence.h"
#include "relay/receipts.h"
#include "relay/remote_calls.h"
#include "relay/timers.h"

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace thrumlet {

struct RelayTimings {
    std::chrono::milliseconds heartbeat{25000};
    // The first wait before reconnecting; later ones back off (see ReconnectBackoff).
    std::chrono::milliseconds reconnect{3000};
    std::chrono::milliseconds requestTimeout{60000};
    // A heartbeat not answered within this is a dead connection: it is closed and reopened.
    std::chrono::milliseconds heartbeatReply{10000};
    // The longest wait before reconnecting.
    std::chrono::milliseconds reconnectLongest{60000};
    // The reply time of the heartbeat that checks a connection after a wake-up or a change
    // of network.
    std::chrono::milliseconds checkReply{2000};
    // The wait before a send that got no answer, or a 5xx, goes once more under its id.
    std::chrono::milliseconds sendRetry{1000};
};

// What a relay talks through: the network for the app, memory for tests.
struct RelayLinks {
    ChannelTransportFactory openChannel;
    std::shared_ptr<RemoteCalls> calls;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<MailboxSupport> mailbox = std::make_shared<MailboxSupport>();
    // Random numbers from 0 up to 1 that spread reconnects; empty means the system's.
    std::function<double()> random;
};

// The client of one pairing code's realtime channel and of its mailbox. Lives on the main
// thread; every callback runs there. Reconnects by itself after any socket failure.
class Relay : public std::enable_shared_from_this<Relay> {
public:
    static std::shared_ptr<Relay> create(QString myID, BackendSettings settings, RelayLinks links,
                                         RelayTimings timings = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::function<void(const std::vector<Thump>&)> onThumps;
    std::function<void(const PresenceMap&)> onPresence;
    std::function<void(const ConnectionState&)> onStatus;
    // What the mailbox tells of this device's newest thumps: after each join, after each
    // stored thump and whenever another device rings that it felt one.
    std::function<void(const std::vector<Receipt>&)> onReceipts;

    const QString& myID() const { return myID_; }
    const QString& code() const { return code_; }
    bool joined() const { return joined_; }
    const PresenceMap& presence() const { return presence_; }

    // Starts over on the channel of `code`; an empty code disconnects (not paired).
    void connect(const QString& code);
    // Remembers this client's meta and announces it now if joined, else after the next join.
    void track(const Meta& meta);
    // Stores a thump in the mailbox and, when joined, rings the channel. true = stored.
    void sendThump(const QString& pattern, const QString& from, std::function<void(bool)> done);
    // Tells the mailbox, and then the channel, that these received thumps were played to the
    // person. A backend without receipts is not asked again.
    void feltThumps(const std::vector<qint64>& ids);
    // Whether the other side can be reached by push; never answers without a code.
    void hasPush(std::function<void(bool)> done);
    // Dispatches one incoming frame; malformed frames are dropped.
    void handle(const QString& text);
    // The computer woke up or its network changed, which can cut a connection without a
    // word: a joined relay proves its connection with a heartbeat, and reconnects at once if
    // that goes unanswered; one that is connecting or waiting to retry starts over now.
    void checkConnection();

private:
    Relay(QString myID, BackendSettings settings, RelayLinks links, RelayTimings timings);

    QString topic() const;
    QString push(const QString& topic, const QString& event, const QJsonObject& payload);
    void beat(std::chrono::milliseconds replyTime);
    void heartbeatUnanswered(std::int64_t generation, std::int64_t beat);
    void socketFailed(std::int64_t generation, ConnectionProblem problem);
    void joinReplied(const QJsonObject& payload);
    void readMailbox();
    void rang(const QJsonObject& doorbell);
    // One try of a send; a failed one may try once more, under the same p_id.
    void sendThumpTry(QJsonObject parameters, bool mayRetry, std::function<void(bool)> done);
    void readReceipts();
    void reportStatus(const ConnectionState& state);

    QString myID_;
    QString presenceKey_; // what the channel shows of this client instead of myID
    BackendSettings settings_;
    RelayLinks links_;
    RelayTimings timings_;
    QString code_;
    std::unique_ptr<ChannelTransport> transport_;
    std::int64_t ref_ = 0;
    QString joinRef_;
    bool joined_ = false;
    std::int64_t generation_ = 0;
    // Attempts in a row that ended without a join.
    int failures_ = 0;
    // After a wake-up or a change of network the next failure is retried at once.
    bool retryAtOnce_ = false;
    ConnectionState::Kind state_ = ConnectionState::Kind::notPaired;
    // Why the last attempt failed, until a join succeeds.
    ConnectionProblem problem_ = ConnectionProblem::none;
    PresenceMap presence_;
    Meta myMeta_;
    std::unique_ptr<Timers::Repeating> heartbeat_;
    std::int64_t beats_ = 0;
    // The heartbeat waiting for its reply, 0 when none is.
    std::int64_t unanswered_ = 0;
    // Kept across reconnects to the same code, so a repeat is still known after one.
    std::shared_ptr<MailboxReader> mailbox_;
    // Cleared once the backend says send_thump takes no p_id (an older one).
    bool sendsThumpIds_ = true;
};

// Makes the relay of one identity on one backend.
using RelayFactory =
    std::function<std::shared_ptr<Relay>(const QString& myID, const BackendSettings& backend)>;

// How relays read the mailbox: the app acknowledges what it was given; the command line on a
// computer where the app runs only reads, since the app is what feels them.
enum class MailboxReading { acknowledging, observing };

// Relays on a websocket and HTTP calls to the backend each is made for.
RelayFactory networkRelays(RelayTimings timings = {},
                           MailboxReading reading = MailboxReading::acknowledging);

} // namespace thrumlet
