// SPDX-License-Identifier: MIT
#include "memory_links.h"

#include <QJsonDocument>
#include <algorithm>

namespace thrumlet::testing {

using namespace Qt::StringLiterals;

namespace {

// Replaces a relay's timers, channels and calls with in-memory ones that a test steers by hand.
// ManualTimers runs actions only inside advance(). MemoryChannels shares a Record with each
// channel it makes, so sent frames can be read even after the channel is gone, and texts or
// failures can be pushed in. MemoryCalls holds each call until a test answers it by function name.
// MemoryLinks::relays() hands the links to Relay::create.
class RepeatingEntry final : public Timers::Repeating {
public:
    explicit RepeatingEntry(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~RepeatingEntry() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_;
};

class MemoryChannel final : public ChannelTransport {
public:
    explicit MemoryChannel(std::shared_ptr<MemoryChannels::Record> record)
        : record_(std::move(record)) {
        // The record points back at the channel without owning it; the destructor clears the
        // pointer, so later deliveries find null and do nothing.
        record_->transport = this;
    }
    ~MemoryChannel() override { record_->transport = nullptr; }

    void send(const QString& text) override {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        record_->sent.push_back(frame);
        const bool heartbeat =
            frame.value(u"topic"_s) == u"phoenix"_s && frame.value(u"event"_s) == u"heartbeat"_s;
        // The reply repeats the heartbeat's ref and arrives before send() returns, so onText runs
        // inside the sender's own call.
        if (heartbeat && record_->answersHeartbeats && onText) {
            const QJsonObject reply{
                {u"topic"_s, u"phoenix"_s},
                {u"event"_s, u"phx_reply"_s},
                {u"payload"_s, QJsonObject{{u"status"_s, u"ok"_s}, {u"response"_s, QJsonObject{}}}},
                {u"ref"_s, frame.value(u"ref"_s)},
            };
            onText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        }
    }
    // Only noted in the record: the channel stays reachable, and a test can still deliver to it
    // after the cancel.
    void cancel() override { record_->cancelled = true; }

private:
    std::shared_ptr<MemoryChannels::Record> record_;
};

} // namespace

// The first tick comes after one full interval. Destroying the returned handle only clears the
// shared flag, and advance() removes the entry later, so a tick may drop its own handle.
std::unique_ptr<Timers::Repeating> ManualTimers::repeat(std::chrono::milliseconds interval,
                                                        std::function<void()> tick) {
    auto alive = std::make_shared<bool>(true);
    entries_.push_back({now_ + interval, interval, nextOrder_++, std::move(tick), alive});
    return std::make_unique<RepeatingEntry>(alive);
}

void ManualTimers::after(std::chrono::milliseconds delay, std::function<void()> action) {
    // An interval of 0 marks an entry that runs once.
    entries_.push_back({now_ + delay, std::chrono::milliseconds(0), nextOrder_++, std::move(action),
                        std::make_shared<bool>(true)});
}

// Steps the clock from one due entry to the next, so each action sees its own due time. With a 10
// ms repeat started at 0, advance(25 ms) ticks at 10 and 20 and leaves the clock at 25. Entries
// added by an action run in the same call if they fall due in time.
void ManualTimers::advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    for (;;) {
        // Swept in every round, because the last action may have dropped handles.
        std::erase_if(entries_, [](const Entry& entry) { return !*entry.alive; });
        const auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                // Entries due at the same moment run in the order they were scheduled.
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == entries_.end() || next->due > until)
            break;
        now_ = next->due;
        // Copied out because the entry may be erased below, and the action may itself add entries.
        std::function<void()> action = next->action;
        const auto alive = next->alive;
        if (next->interval.count() > 0) {
            next->due += next->interval;
            // A new order number puts the repeat behind entries already waiting for that same
            // moment.
            next->order = nextOrder_++;
        } else {
            entries_.erase(next);
        }
        if (*alive)
            action();
    }
    now_ = until;
}

// Channels are numbered from 0 in the order they are made. The factory holds `this`, so this
// object must outlive it.
ChannelTransportFactory MemoryChannels::factory() {
    return [this](const QUrl& url) -> std::unique_ptr<ChannelTransport> {
        auto record = std::make_shared<Record>();
        record->url = url;
        records_.push_back(record);
        return std::make_unique<MemoryChannel>(record);
    };
}

// Grouped by channel, oldest first, and by sending order within each channel; not one timeline
// across channels.
std::vector<QJsonObject> MemoryChannels::sentWithEvent(const QString& event) const {
    std::vector<QJsonObject> found;
    for (const auto& record : records_)
        for (const QJsonObject& frame : record->sent)
            if (frame.value(QStringLiteral("event")).toString() == event)
                found.push_back(frame);
    return found;
}

void MemoryChannels::deliver(int channel, const QString& text) {
    ChannelTransport* transport = at(channel).transport;
    if (transport && transport->onText)
        transport->onText(text);
}

// Goes through text, so the receiver parses the frame as it would any other message.
void MemoryChannels::deliver(int channel, const QJsonObject& frame) {
    deliver(channel, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void MemoryChannels::fail(int channel, ConnectionProblem problem) {
    ChannelTransport* transport = at(channel).transport;
    if (transport && transport->onFailure)
        transport->onFailure(problem);
}

void MemoryChannels::silence(int channel) {
    // Heartbeats are still recorded as sent; they just get no reply.
    records_.at(static_cast<std::size_t>(channel))->answersHeartbeats = false;
}

void MemoryCalls::call(const QString& function, const QJsonObject& parameters, Done done) {
    made.push_back({function, parameters, done});
}

// Includes calls already answered, whose `done` is empty by then.
std::vector<MemoryCalls::Call> MemoryCalls::callsTo(const QString& function) const {
    std::vector<Call> found;
    std::copy_if(made.begin(), made.end(), std::back_inserter(found),
                 [&](const Call& call) { return call.function == function; });
    return found;
}

void MemoryCalls::answer(const QString& function, const std::optional<QJsonValue>& value) {
    finish(function, {value});
}

void MemoryCalls::answerMissing(const QString& function) {
    finish(function, {std::nullopt, true});
}

void MemoryCalls::answerStatus(const QString& function, int status) {
    finish(function, {std::nullopt, false, status});
}

// Answers all open calls to the function, each at most once. The callbacks are taken out first
// because one may make a new call, which would change `made` during the loop; that new call stays
// open for a later answer.
void MemoryCalls::finish(const QString& function, const CallAnswer& answer) {
    std::vector<Done> due;
    for (Call& call : made)
        if (call.function == function && call.done)
            due.push_back(std::exchange(call.done, nullptr));
    for (const Done& done : due)
        done(answer);
}

RelayFactory MemoryLinks::relays(RelayTimings timings) const {
    // links() is evaluated once, here, so all relays from one factory get the same links.
    return [links = links(), timings](const QString& myID, const BackendSettings& backend) {
        return Relay::create(myID, backend, links, timings);
    };
}

// Text that is not a JSON object gives an empty object, not an error.
QJsonObject jsonObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace thrumlet::testing
