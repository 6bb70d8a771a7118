// SPDX-License-Identifier: MIT
#pragma once

#include "relay/connection_state.h"
#include "relay/presence.h"
#include "relay/rate_limiter.h"
#include "relay/relay.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace thrumlet {

// Everything the model keeps for one paired code: its relay and what the relay reported. A
// fact not reported yet is empty, and the model's published maps leave the code out of it.
class PairedCode {
public:
    explicit PairedCode(std::shared_ptr<Relay> relay);
    // The relay may outlive its code while a reconnect or request holds it; nothing it
    // reports afterwards reaches the model.
    ~PairedCode();
    PairedCode(const PairedCode&) = delete;
    PairedCode& operator=(const PairedCode&) = delete;

    const std::shared_ptr<Relay>& relay() const { return relay_; }
    // Announces `meta` and joins the channel of `code`.
    void open(const QString& code, const Meta& meta);
    // Leaves the channel for good.
    void close();
    // Not while the relay opens or closes its channel: the empty presence it reports then
    // says nothing about whether the partner is away.
    bool asksAboutPush() const { return open_; }

    RateLimiter limiter;
    std::optional<ConnectionState> status;
    // When the status last went from connected to not, or back; set by its first report.
    QDateTime statusSince;
    std::optional<PresenceMap> presence;
    std::optional<bool> pushable;
    // What the mailbox last told of this device's newest thump on the code.
    std::optional<Receipt> newestSent;

private:
    std::shared_ptr<Relay> relay_;
    bool open_ = false;
};

} // namespace thrumlet
