// SPDX-License-Identifier: MIT
#include "relay/relay.h"

#include "relay/device_key.h"
#include "relay/log.h"
#include "relay/reconnect_backoff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <utility>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Keeps one realtime channel joined and ties it to the calls that store and read thumps. connect
// starts a new generation, opens a transport and pushes the join; handle then routes incoming
// frames to the join, heartbeat, presence, mailbox and receipt steps. A missing heartbeat reply
// cancels the transport, and recovery relies on that failure reaching socketFailed, which
// schedules the next connect. The generation number lets late socket and timer callbacks find out
// that their connection has been replaced.
QJsonObject metaObject(const Meta& meta) {
    QJsonObject object;
    for (auto it = meta.begin(); it != meta.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A string as it is, anything else as compact JSON.
QString responseText(const QJsonValue& response) {
    if (response.isUndefined())
        return u"?"_s;
    if (response.isString())
        return response.toString();
    // QJsonDocument holds only an object or an array at its top, so the value travels in a
    // one-element array whose brackets are then cut off: 42 becomes [42] and then 42 again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{response}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

} // namespace

// The constructor is private, which rules out std::make_shared. The relay must be owned by a
// shared_ptr, since its callbacks are built on weak_from_this and shared_from_this.
std::shared_ptr<Relay> Relay::create(QString myID, BackendSettings settings, RelayLinks links,
                                     RelayTimings timings) {
    return std::shared_ptr<Relay>(
        new Relay(std::move(myID), std::move(settings), std::move(links), timings));
}

// presenceKey_ is computed from the member myID_, as the parameter has been moved from by then.
// This needs myID_ to stay declared before presenceKey_ in the class.
Relay::Relay(QString myID, BackendSettings settings, RelayLinks links, RelayTimings timings)
    : myID_(std::move(myID)), presenceKey_(publicDeviceKey(myID_)), settings_(std::move(settings)),
      links_(std::move(links)), timings_(timings) {
    if (!links_.random)
        links_.random = [] { return QRandomGenerator::global()->generateDouble(); };
}

Relay::~Relay() = default;

QString Relay::topic() const {
    return u"realtime:thrumlet-"_s + code_;
}

void Relay::connect(const QString& code) {
    // A reconnect to the same code keeps the problem, so the "connecting" status can still tell
    // why the last attempt failed.
    if (code != code_)
        problem_ = ConnectionProblem::none;
    if (code != code_ || !mailbox_) {
        // The relay owns the reader, so its callback holds the relay weakly; a strong pointer
        // could keep both alive for good.
        const std::weak_ptr<Relay> weak = weak_from_this();
        mailbox_ = MailboxReader::create(links_.calls, links_.mailbox, code, myID_,
                                         [weak](const std::vector<Thump>& thumps) {
                                             const auto self = weak.lock();
                                             if (self && self->onThumps)
                                                 self->onThumps(thumps);
                                         });
    }
    code_ = code;
    // Raised before the old transport is dropped, so whatever that socket or its timers still
    // report counts as outdated.
    ++generation_;
    joined_ = false;
    transport_.reset();
    heartbeat_.reset();
    unanswered_ = 0;
    presence_.clear();
    if (onPresence)
        onPresence(presence_);

    // Checked only after the teardown above, which is what makes connecting with an empty code a
    // disconnect. No retry is scheduled from here.
    const auto url = settings_.websocketURL();
    if (code_.isEmpty() || !url) {
        reportStatus({ConnectionState::Kind::notPaired});
        return;
    }

    transport_ = links_.openChannel(*url);
    const std::weak_ptr<Relay> weak = weak_from_this();
    const std::int64_t generation = generation_;
    // Both handlers are set before the join is pushed, so that no early frame or failure is
    // missed.
    transport_->onText = [weak, generation](const QString& text) {
        if (const auto self = weak.lock(); self && self->generation_ == generation)
            self->handle(text);
    };
    transport_->onFailure = [weak, generation](ConnectionProblem problem) {
        if (const auto self = weak.lock())
            self->socketFailed(generation, problem);
    };
    // Reported before the join goes out, so listeners hear "connecting" ahead of its outcome.
    reportStatus({ConnectionState::Kind::connecting, {}, problem_});

    // With "self" false the channel does not echo this client's own broadcasts back to it.
    const QJsonObject config{
        {u"broadcast"_s, QJsonObject{{u"self"_s, false}}},
        {u"presence"_s, QJsonObject{{u"key"_s, presenceKey_}}},
    };
    joinRef_ = push(topic(), u"phx_join"_s, QJsonObject{{u"config"_s, config}});

    heartbeat_ = links_.timers->repeat(timings_.heartbeat, [weak] {
        if (const auto self = weak.lock())
            self->beat(self->timings_.heartbeatReply);
    });
}

// A socket can die without a word (sleep, a new network, a NAT that forgot it, a frozen
// server), and TCP may take many minutes to say so: a heartbeat's reply is what proves the
// connection still works.
void Relay::beat(std::chrono::milliseconds replyTime) {
    // With the default times a beat's own 10-second timer runs out well before the next 25-second
    // tick. This branch covers a reply time longer than the interval: the connection is given up
    // instead of a second beat being sent.
    if (unanswered_ != 0) {
        heartbeatUnanswered(generation_, unanswered_);
        return;
    }
    // The number ties the timer below to this beat: once beat 4 is answered and beat 5 is out, the
    // timer of beat 4 does nothing.
    const std::int64_t beat = ++beats_;
    // Set first: a transport may hand over the reply before push returns.
    unanswered_ = beat;
    push(u"phoenix"_s, u"heartbeat"_s, QJsonObject{});
    const std::weak_ptr<Relay> weak = weak_from_this();
    links_.timers->after(replyTime, [weak, generation = generation_, beat] {
        if (const auto self = weak.lock())
            self->heartbeatUnanswered(generation, beat);
    });
}

void Relay::checkConnection() {
    // Old failures say nothing about the new network, so the next backoff starts again from the
    // shortest wait.
    failures_ = 0;
    switch (state_) {
    case ConnectionState::Kind::connected:
        // If the check fails, socketFailed uses this up for a retry without delay; a heartbeat
        // reply clears it.
        retryAtOnce_ = true;
        if (unanswered_ == 0) {
            beat(timings_.checkReply);
        } else {
            // A heartbeat is out already: it gets the shorter time.
            const std::weak_ptr<Relay> weak = weak_from_this();
            // The beat's first timer keeps running. Whichever fires first clears unanswered_, and
            // the other then finds nothing to do.
            links_.timers->after(timings_.checkReply,
                                 [weak, generation = generation_, beat = unanswered_] {
                                     if (const auto self = weak.lock())
                                         self->heartbeatUnanswered(generation, beat);
                                 });
        }
        return;
    case ConnectionState::Kind::connecting:
    case ConnectionState::Kind::offline:
        // connect raises the generation, so a retry timer still pending from socketFailed will do
        // nothing when it fires.
        qCInfo(relayLog).noquote() << code_ + u": reconnecting at once"_s;
        connect(code_);
        return;
    case ConnectionState::Kind::notPaired:
    case ConnectionState::Kind::joinFailed:
        return;
    }
}

// Acts only if this very beat of the current connection is still open; an answered beat or a
// replaced connection makes the call a no-op.
void Relay::heartbeatUnanswered(std::int64_t generation, std::int64_t beat) {
    if (generation != generation_ || unanswered_ != beat || !transport_)
        return;
    qCInfo(relayLog).noquote() << u"%1: no heartbeat reply within %2 ms, reconnecting"_s.arg(
        code_, QString::number(timings_.heartbeatReply.count()));
    // Cleared before the cancel, so another timer for the same beat cannot cancel a second time.
    unanswered_ = 0;
    transport_->cancel();
}

void Relay::socketFailed(std::int64_t generation, ConnectionProblem problem) {
    // A replaced socket's failure belongs to an old connection and is not reported.
    if (generation != generation_)
        return;
    // Cleared before the status goes out, so a listener that reacts by sending or tracking does
    // not push into the failed socket.
    joined_ = false;
    heartbeat_.reset();
    unanswered_ = 0;
    // A server closes the socket of a join it refused over a limit, so that the client comes
    // back later; any other refusal leaves the socket open.
    problem_ = state_ == ConnectionState::Kind::joinFailed ? ConnectionProblem::limited : problem;
    reportStatus({ConnectionState::Kind::offline, {}, problem_});
    // The exchange allows one immediate retry, which does not count as a failure. Otherwise the
    // default times give 3000 ms for the first failure, stretched to 4500 ms by a random 0.5; from
    // the fifth failure on the base stays at 30000 ms, so waits lie between 30 and 60 seconds.
    const auto delay = std::exchange(retryAtOnce_, false)
                           ? std::chrono::milliseconds(0)
                           : ReconnectBackoff{timings_.reconnect, timings_.reconnectLongest}.delay(
                                 failures_++, links_.random());
    // Holds the relay until it has run, as an owner may let go meanwhile.
    links_.timers->after(delay, [self = shared_from_this(), generation] {
        // If connect was called during the wait, the generation has moved on and this retry is
        // dropped.
        if (self->generation_ == generation)
            self->connect(self->code_);
    });
}

QString Relay::push(const QString& topicName, const QString& event, const QJsonObject& payload) {
    // Never reset, so a ref is not reused across reconnects. Without a transport the number is
    // still used up and returned, but nothing is sent.
    const QString ref = QString::number(++ref_);
    if (transport_) {
        const QJsonObject envelope{
            {u"topic"_s, topicName},
            {u"event"_s, event},
            {u"payload"_s, payload},
            {u"ref"_s, ref},
        };
        transport_->send(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    }
    return ref;
}

void Relay::track(const Meta& meta) {
    myMeta_ = meta;
    // An empty meta is remembered but not announced, and it does not withdraw an earlier
    // announcement.
    if (joined_ && !myMeta_.isEmpty()) {
        push(topic(), u"presence"_s,
             QJsonObject{{u"type"_s, u"presence"_s},
                         {u"event"_s, u"track"_s},
                         {u"payload"_s, metaObject(myMeta_)}});
    }
}

void Relay::handle(const QString& text) {
    // Text that is not a JSON object gives an empty object here and fails the type checks below.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue eventValue = frame.value(u"event"_s);
    const QJsonValue payloadValue = frame.value(u"payload"_s);
    if (!eventValue.isString() || !payloadValue.isObject())
        return;
    const QString event = eventValue.toString();
    const QJsonObject payload = payloadValue.toObject();

    if (event == u"phx_reply") {
        const QJsonValue ref = frame.value(u"ref"_s);
        // Any heartbeat's reply, also a late one, shows the connection carries frames.
        if (frame.value(u"topic"_s) == u"phoenix"_s) {
            unanswered_ = 0;
            // The connection has proved itself, so a later failure waits out the normal backoff.
            retryAtOnce_ = false;
        } else if (!joinRef_.isEmpty() && ref.isString() && ref.toString() == joinRef_)
            joinReplied(payload);
    } else if (event == u"broadcast") {
        // Events this version does not know are passed over.
        const QJsonValue kind = payload.value(u"event"_s);
        if (kind == u"thump"_s)
            rang(payload.value(u"payload"_s).toObject());
        else if (kind == u"felt"_s)
            readReceipts();
    } else if (event == u"presence_state" || event == u"presence_diff") {
        // Stored before the listener runs, so presence() agrees with the map it is handed.
        presence_ = applyPresence(presence_, event, payload);
        if (onPresence)
            onPresence(presence_);
    } else if (event == u"phx_error" || event == u"phx_close") {
        // The channel has ended though the socket may still be open; cancelling sends this down
        // the same path as a lost connection.
        if (transport_)
            transport_->cancel();
    }
}

void Relay::joinReplied(const QJsonObject& payload) {
    // A missing status counts as a refusal too. No retry is scheduled here, but the joinFailed
    // state stays, and socketFailed reads it to report a limit if the server then closes the
    // socket.
    if (payload.value(u"status"_s) != u"ok"_s) {
        reportStatus(
            {ConnectionState::Kind::joinFailed, responseText(payload.value(u"response"_s))});
        return;
    }
    // Must be set before track, which pushes only when joined. Each new join announces the meta
    // again, then reads the mailbox and receipts to catch up on what happened while disconnected.
    joined_ = true;
    failures_ = 0;
    problem_ = ConnectionProblem::none;
    reportStatus({ConnectionState::Kind::connected});
    track(myMeta_);
    readMailbox();
    readReceipts();
}

void Relay::rang(const QJsonObject& doorbell) {
    // The server rings for a thump of this device's too; the mailbox never hands those back.
    if (doorbell.value(u"from_key"_s) == presenceKey_)
        return;
    if (mailbox_)
        mailbox_->rang(doorbell);
}

void Relay::readMailbox() {
    if (mailbox_)
        mailbox_->read();
}

void Relay::sendThump(const QString& pattern, const QString& from, std::function<void(bool)> done) {
    if (code_.isEmpty()) {
        done(false);
        return;
    }
    QJsonObject parameters{
        {u"p_code"_s, code_},
        {u"p_sender"_s, myID_},
        {u"p_from"_s, from},
        {u"p_pattern"_s, pattern},
    };
    // The thump's own name, the same in the retry: a send whose answer was lost, or that was
    // refused after all, is stored once however often it goes.
    if (sendsThumpIds_)
        parameters.insert(u"p_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces));
    sendThumpTry(std::move(parameters), true, std::move(done));
}

// Every path either runs `done` or hands it on to the next try. With an id, a 503 is tried again
// after sendRetry and a second 503 reports false; a 400 reports false at once.
void Relay::sendThumpTry(QJsonObject parameters, bool mayRetry, std::function<void(bool)> done) {
    const std::weak_ptr<Relay> weak = weak_from_this();
    links_.calls->call(
        u"send_thump"_s, parameters,
        [weak, parameters, mayRetry, done = std::move(done)](const CallAnswer& answer) mutable {
            const auto self = weak.lock();
            if (!self) {
                done(false);
                return;
            }
            const bool named = parameters.contains(u"p_id"_s);
            // The backend does not know this form of the call, so it goes again without the id.
            // That cannot loop, as `named` is false next time, and it does not use up the retry.
            if (!answer.value && answer.functionMissing && named) {
                self->sendsThumpIds_ = false;
                parameters.remove(u"p_id"_s);
                self->sendThumpTry(std::move(parameters), mayRetry, std::move(done));
                return;
            }
            // Refused outright (4xx), it would be refused again.
            const bool unsure = answer.status == 0 || answer.status >= 500;
            // Only a named thump is repeated: without an id, a send whose answer was lost could be
            // stored twice.
            if (!answer.value && unsure && mayRetry && named) {
                // A moment's pause, so that a server that just failed is not asked again at once.
                self->links_.timers->after(
                    self->timings_.sendRetry,
                    [weak, parameters = std::move(parameters), done = std::move(done)]() mutable {
                        if (const auto again = weak.lock())
                            again->sendThumpTry(std::move(parameters), false, std::move(done));
                        else
                            done(false);
                    });
                return;
            }
            if (!answer.value) {
                done(false);
                return;
            }
            // Rung after the thump is stored, so a device that reads the mailbox on the ring can
            // find it. When not joined only the ring is left out; the send still counts as stored.
            if (self->joined_) {
                self->push(self->topic(), u"broadcast"_s,
                           QJsonObject{{u"type"_s, u"broadcast"_s},
                                       {u"event"_s, u"thump"_s},
                                       {u"payload"_s, QJsonObject{}}});
            }
            self->readReceipts();
            done(true);
        });
}

void Relay::feltThumps(const std::vector<qint64>& ids) {
    if (code_.isEmpty() || ids.empty() || !links_.mailbox->receipts)
        return;
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    const std::weak_ptr<Relay> weak = weak_from_this();
    // Remembered because the relay may move to another code before the answer comes, and the ring
    // must not go to that other channel.
    const QString code = code_;
    links_.calls->call(
        u"felt_thumps"_s, QJsonObject{{u"p_code"_s, code_}, {u"p_me"_s, myID_}, {u"p_ids"_s, list}},
        [weak, code, list](const CallAnswer& answer) {
            const auto self = weak.lock();
            if (!self)
                return;
            // The flag sits in the shared MailboxSupport, so everyone holding the same object sees
            // that receipts are unavailable.
            if (answer.functionMissing)
                self->links_.mailbox->receipts = false;
            // Rung once the mailbox has it, so the sender reads it there.
            if (answer.value && self->joined_ && self->code_ == code)
                self->push(self->topic(), u"broadcast"_s,
                           QJsonObject{{u"type"_s, u"broadcast"_s},
                                       {u"event"_s, u"felt"_s},
                                       {u"payload"_s, QJsonObject{{u"ids"_s, list}}}});
        });
}

void Relay::readReceipts() {
    if (code_.isEmpty() || !links_.mailbox->receipts)
        return;
    const std::weak_ptr<Relay> weak = weak_from_this();
    const QString code = code_;
    links_.calls->call(u"thump_receipts"_s, QJsonObject{{u"p_code"_s, code_}, {u"p_me"_s, myID_}},
                       [weak, code](const CallAnswer& answer) {
                           const auto self = weak.lock();
                           if (!self)
                               return;
                           // An older backend: expected, nothing to say.
                           if (answer.functionMissing)
                               self->links_.mailbox->receipts = false;
                           // An answer for a code the relay has since left is dropped, so its
                           // receipts are not shown under the new one.
                           if (!answer.value || self->code_ != code || !self->onReceipts)
                               return;
                           self->onReceipts(receiptRows(*answer.value));
                       });
}

void Relay::hasPush(std::function<void(bool)> done) {
    if (code_.isEmpty())
        return;
    links_.calls->call(u"has_push"_s, QJsonObject{{u"p_code"_s, code_}, {u"p_me"_s, myID_}},
                       [done = std::move(done)](const CallAnswer& answer) {
                           // A failed call, or an answer that is not a boolean, reads as false.
                           // The callback does not need the relay, so it can still answer after
                           // the relay is gone.
                           done(answer.value && answer.value->isBool() && answer.value->toBool());
                       });
}

void Relay::reportStatus(const ConnectionState& state) {
    // Updated before the listener runs, so a call it makes back into the relay already sees the
    // new state.
    state_ = state.kind;
    if (onStatus)
        onStatus(state);
}

} // namespace thrumlet
