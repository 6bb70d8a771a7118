// SPDX-License-Identifier: MIT
// Fan-out to subscribers that live on I/O threads: one hand-over per thread and event, and
// each member still sees its frames in the order they were sent.
#include "core/channel_socket.h"
#include "recording_subscriber.h"

#include <deque>
#include <gtest/gtest.h>

using namespace thrumlet::server;
using nlohmann::json;

namespace {

// Checks the hub's fan-out on a single thread by replacing I/O threads with queues that the test
// runs by hand. A Member ties a ChannelSocket to a LaneSubscriber, whose frames wait on its
// ManualLane or, without a lane, are recorded at once. Tests act, look at or run the queued work,
// and then compare the events recorded.
const std::string topic = "realtime:thrumlet-LANES1";

// An I/O thread that runs its work only when the test says so.
class ManualLane : public Lane {
public:
    void post(std::function<void()> work) override { work_.push_back(std::move(work)); }
    std::size_t waiting() const { return work_.size(); }
    void runAll() {
        while (!work_.empty()) {
            // Taken off the queue before it runs, since the work may post more to the same lane.
            // The loop picks that up as well.
            auto work = std::move(work_.front());
            work_.pop_front();
            work();
        }
    }

private:
    std::deque<std::function<void()>> work_;
};

// Like a websocket session: send() from anywhere goes through its lane.
class LaneSubscriber : public RecordingSubscriber {
public:
    explicit LaneSubscriber(ManualLane* lane) : lane_(lane) {}
    void send(Frame frame) override {
        if (lane_ == nullptr) {
            RecordingSubscriber::send(std::move(frame));
            return;
        }
        // The job holds a plain pointer, so the lane must be run while the subscriber still
        // exists.
        lane_->post([this, frame] { RecordingSubscriber::send(frame); });
    }
    Lane* lane() override { return lane_; }
    // Meant to be called from work already running on the lane. Posting again would put the frame
    // behind whatever was queued since and break the order.
    void sendOnLane(Frame frame) override { RecordingSubscriber::send(std::move(frame)); }

private:
    ManualLane* lane_;
};

struct Member {
    Member(Hub& hub, ManualLane* lane)
        : subscriber(std::make_shared<LaneSubscriber>(lane)),
          socket(hub, subscriber, [](const std::string&) { return true; }) {}
    void send(const json& message) { socket.handleText(message.dump()); }
    void join(const std::string& key) {
        send({{"topic", topic},
              {"event", "phx_join"},
              {"payload", {{"config", {{"presence", {{"key", key}}}}}}},
              {"ref", "1"}});
    }
    void thump(int n) {
        send({{"topic", topic},
              {"event", "broadcast"},
              {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", {{"n", n}}}}},
              {"ref", nullptr}});
    }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const json& message : subscriber->takeMessages()) {
            // Broadcasts get their number appended, so n = 1 reads "broadcast1" and a wrong order
            // shows up in the comparison.
            std::string event = message.at("event");
            if (event == "broadcast")
                event += std::to_string(message.at("payload").at("payload").at("n").get<int>());
            out.push_back(event);
        }
        return out;
    }

    // Must stay above socket: members are initialised in declaration order, and the socket is
    // built from this pointer.
    std::shared_ptr<LaneSubscriber> subscriber;
    ChannelSocket socket;
};

} // namespace

TEST(FanOut, OneHandOverPerThreadAndEvent) {
    Hub hub;
    ManualLane first, second;
    Member sender(hub, nullptr), a(hub, &first), b(hub, &first), c(hub, &first), d(hub, &second);
    for (Member* member : {&sender, &a, &b, &c, &d})
        member->join(member == &sender ? "sender" : "member");
    first.runAll();
    second.runAll();
    // Reads away the frames from joining, so that later comparisons see only the thump.
    for (Member* member : {&sender, &a, &b, &c, &d})
        member->events();

    sender.thump(1);
    // Three members share this lane, so handing over per member would leave 3 jobs here.
    EXPECT_EQ(first.waiting(), 1u);
    EXPECT_EQ(second.waiting(), 1u);
    EXPECT_TRUE(a.events().empty()); // nothing arrives before its thread runs
    first.runAll();
    second.runAll();
    for (Member* member : {&a, &b, &c, &d})
        EXPECT_EQ(member->events(), (std::vector<std::string>{"broadcast1"}));
    EXPECT_TRUE(sender.events().empty());
}

TEST(FanOut, EachMemberKeepsTheOrderOfRepliesBroadcastsAndDiffs) {
    Hub hub;
    ManualLane lane;
    Member quiet(hub, &lane), talker(hub, nullptr);
    quiet.join("quiet");
    talker.join("talker");
    talker.thump(1);
    talker.send({{"topic", topic},
                 {"event", "presence"},
                 {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", {{"a", "b"}}}}},
                 {"ref", "2"}});
    talker.thump(2);
    // Until now nothing has reached quiet. Its own replies and the shared fan-out jobs sit in one
    // queue, which must give them back in sending order.
    lane.runAll();
    EXPECT_EQ(quiet.events(), (std::vector<std::string>{"phx_reply", "presence_state", "broadcast1",
                                                        "presence_diff", "broadcast2"}));
}
