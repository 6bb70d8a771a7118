// SPDX-License-Identifier: MIT
#pragma once
// A relay's links in memory: channels that record what the relay sends and take what a test
// hands them, remote calls the test answers, and a clock the test moves by hand.
#include "relay/relay.h"

#include <QJsonObject>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace thrumlet::testing {

class ManualTimers final : public Timers {
public:
    std::unique_ptr<Repeating> repeat(std::chrono::milliseconds interval,
                                      std::function<void()> tick) override;
    void after(std::chrono::milliseconds delay, std::function<void()> action) override;

    // Moves the clock on, running what falls due in time order (also what those runs add).
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return now_; }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval; // zero: once
        std::uint64_t order;
        std::function<void()> action;
        std::shared_ptr<bool> alive;
    };
    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> entries_;
};

// Every channel a relay opened, in order, with what went over it. Like a live server, each
// channel answers heartbeats at once until the test silences it.
class MemoryChannels {
public:
    struct Record {
        QUrl url;
        std::vector<QJsonObject> sent;
        bool cancelled = false;
        bool answersHeartbeats = true;
        ChannelTransport* transport = nullptr; // null once the relay let go of it
    };

    ChannelTransportFactory factory();

    int opened() const { return static_cast<int>(records_.size()); }
    const Record& at(int channel) const { return *records_.at(static_cast<std::size_t>(channel)); }
    bool isOpen(int channel) const { return at(channel).transport != nullptr; }
    // Frames of one event over every channel, oldest first.
    std::vector<QJsonObject> sentWithEvent(const QString& event) const;

    // The server's side of channel `channel`; nothing happens once the relay let go of it.
    void deliver(int channel, const QString& text);
    void deliver(int channel, const QJsonObject& frame);
    void fail(int channel, ConnectionProblem problem = ConnectionProblem::unreachable);
    // The path goes dead: frames still go out, nothing answers.
    void silence(int channel);

private:
    std::vector<std::shared_ptr<Record>> records_;
};

// Remote calls that wait until the test answers them.
class MemoryCalls final : public RemoteCalls {
public:
    struct Call {
        QString function;
        QJsonObject parameters;
        Done done;
    };

    void call(const QString& function, const QJsonObject& parameters, Done done) override;

    std::vector<Call> made;
    std::vector<Call> callsTo(const QString& function) const;
    // Answers every waiting call of `function`, oldest first; absent is a failure.
    void answer(const QString& function, const std::optional<QJsonValue>& value);
    // Answers them as a backend without the function would.
    void answerMissing(const QString& function);
    // Answers them with a failure of that HTTP status.
    void answerStatus(const QString& function, int status);

private:
    void finish(const QString& function, const CallAnswer& answer);
};

// One relay's worth of links.
struct MemoryLinks {
    std::shared_ptr<MemoryChannels> channels = std::make_shared<MemoryChannels>();
    std::shared_ptr<MemoryCalls> calls = std::make_shared<MemoryCalls>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<MailboxSupport> mailbox = std::make_shared<MailboxSupport>();

    // Every wait at its shortest unless a test spreads them.
    std::function<double()> random = [] { return 0.0; };

    RelayLinks links() const { return {channels->factory(), calls, timers, mailbox, random}; }
    // Relays that all share these links, as the relays of one app share its network and clock.
    RelayFactory relays(RelayTimings timings = {}) const;
};

QJsonObject jsonObject(const char* text);

} // namespace thrumlet::testing
