// SPDX-License-Identifier: MIT
// Three thrumlet-server nodes sharing one Redis and one PostgreSQL, driven by real sockets.
#include "child_process.h"
#include "core/redis_url.h"
#include "postgres_database.h"
#include "server_process.h"
#include "test_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <thread>

using namespace thrumlet::server;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs several server processes against one Redis and one PostgreSQL and checks over websockets
// and HTTP that presence, broadcasts and stored thumps behave as they would on a single server.
// Member folds the frames it reads into a presence map and a list of broadcasts. Nothing is read
// in the background, so that picture moves on only while join, waitUntil or drain runs. Cluster
// starts the nodes and gives each test a random topic. The last two tests start a Redis of their
// own, because they kill or freeze it.
const std::string key = THRUMLET_DEFAULT_KEY;
// The promised bound for a dead node's leaves and for converging after a Redis outage.
constexpr auto failureBound = 10s;

// The services may outlive a run, so a fresh code keeps one test's rows and presence apart from
// another's. The alphabet has 32 symbols, which divides the engine's 2^32 values evenly, so the
// modulo favours no letter.
std::string randomCode() {
    static std::mt19937 engine{std::random_device{}()};
    const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < 6; ++i)
        code.push_back(alphabet[engine() % alphabet.size()]);
    return code;
}

// Binding to port 0 lets the system choose. The acceptor closes on return, which frees the port
// for the process started next; nothing reserves it in between.
unsigned short freePort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// One member of the topic and what it has been told: presence as key -> phx_refs, and the
// user payloads of the broadcasts it received, in order.
class Member {
public:
    // The default vsn matters: take() looks fields up by name, so it needs messages that are JSON
    // objects.
    Member(unsigned short port, std::string topic, const std::string& vsn = "1.0.0")
        : client_(port, "apikey=" + key + "&vsn=" + vsn), topic_(std::move(topic)) {}

    // Joins and returns the presence_state that came with the join reply.
    json join(const std::string& presenceKey, bool self = false) {
        // Only the join carries ref "1"; track and broadcast use "2" and "3", so take() can't
        // mistake their replies for the join's.
        client_.sendJson(
            {{"topic", topic_},
             {"event", "phx_join"},
             {"payload",
              {{"config",
                {{"broadcast", {{"self", self}}}, {"presence", {{"key", presenceKey}}}}}}},
             {"ref", "1"}});
        // The reply and the state may come in either order, so both are awaited. An empty
        // presence_state is still a JSON object, not null, so joining an empty topic ends the wait
        // too. A timeout marks the test as failed but still returns, with whatever state there is.
        EXPECT_TRUE(waitUntil([&] { return joined_ && !state_.is_null(); }, 15s))
            << "no join reply and presence state";
        return state_;
    }
    void track(const json& meta) {
        client_.sendJson(
            {{"topic", topic_},
             {"event", "presence"},
             {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", meta}}},
             {"ref", "2"}});
    }
    void broadcast(const json& payload) {
        client_.sendJson(
            {{"topic", topic_},
             {"event", "broadcast"},
             {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", payload}}},
             {"ref", "3"}});
    }
    void vanish() { client_.vanish(); }

    // Reads frames until the condition holds or the wait ends.
    template <typename Condition> bool waitUntil(Condition condition, Clock::duration wait) {
        // The deadline is fixed once, so a steady stream of unrelated frames can't stretch the
        // wait.
        const auto deadline = Clock::now() + wait;
        // The condition is tested before any read, so one that already holds returns at once and
        // leaves later frames unread.
        while (!condition()) {
            const auto left = deadline - Clock::now();
            if (left <= 0s)
                return false;
            const auto frame =
                client_.read(std::chrono::duration_cast<std::chrono::milliseconds>(left));
            if (frame && !frame->binary)
                take(json::parse(frame->data));
        }
        return true;
    }
    // Reads whatever arrives within the wait.
    void drain(Clock::duration wait) {
        // The condition never holds, so this uses up the whole wait even when nothing arrives.
        // Tests use it before checking that something did not happen.
        waitUntil([] { return false; }, wait);
    }

    // A multiset keeps every copy of a ref, so a join delivered twice stays visible to single()
    // instead of collapsing into one entry.
    const std::map<std::string, std::multiset<std::string>>& presence() const { return presence_; }
    std::set<std::string> keys() const {
        std::set<std::string> out;
        for (const auto& [name, refs] : presence_)
            out.insert(name);
        return out;
    }
    // Every key holds exactly one presence.
    bool single() const {
        // An empty map passes as well, so a test that needs certain members must check keys() too.
        for (const auto& [name, refs] : presence_)
            if (refs.size() != 1)
                return false;
        return true;
    }
    const std::vector<json>& broadcasts() const { return broadcasts_; }

private:
    static void add(std::map<std::string, std::multiset<std::string>>& presence,
                    const json& object) {
        // Adds without clearing, which lets a full state and the joins of a diff share this code;
        // the caller empties the map first for a full state.
        for (const auto& [name, value] : object.items())
            for (const auto& meta : value["metas"])
                presence[name].insert(meta["phx_ref"].get<std::string>());
    }

    void take(const json& message) {
        const std::string event = message["event"];
        const json& payload = message["payload"];
        if (event == "phx_reply" && message["ref"] == "1") {
            joined_ = true;
        } else if (event == "presence_state") {
            state_ = payload;
            // A full state replaces what was known. Merging would keep refs that left without a
            // diff reaching this client.
            presence_.clear();
            add(presence_, payload);
        } else if (event == "presence_diff") {
            // A changed meta shows up as a new ref joining and the old one leaving: {r1} becomes
            // {r1, r2} and then {r2}. A missing leave would keep both refs, and single() would
            // return false.
            add(presence_, payload["joins"]);
            for (const auto& [name, value] : payload["leaves"].items()) {
                for (const auto& meta : value["metas"]) {
                    // The lookup creates an empty set for an unknown key; the check after the loop
                    // removes it again. Erasing through the iterator drops one copy, whereas
                    // erasing by value would drop all equal refs and hide a duplicate.
                    const auto found = presence_[name].find(meta["phx_ref"].get<std::string>());
                    if (found != presence_[name].end())
                        presence_[name].erase(found);
                }
                // Keys without refs must go, since keys() lists every name in the map as present.
                if (presence_[name].empty())
                    presence_.erase(name);
            }
        } else if (event == "broadcast") {
            // The outer payload is the envelope with type and event; only the sender's own object
            // inside it is kept.
            broadcasts_.push_back(payload["payload"]);
        }
    }

    WebSocketClient client_;
    std::string topic_;
    bool joined_ = false;
    // Null until the first presence_state, which is what join() waits on. Diffs change presence_
    // but not this.
    json state_;
    std::map<std::string, std::multiset<std::string>> presence_;
    std::vector<json> broadcasts_;
};

// Runs one command on the Redis at url and returns the first line of its reply.
std::string redisCommand(const std::string& url, const std::vector<std::string>& arguments) {
    // The URL must parse, and its host must be a numeric address, because make_address resolves no
    // names.
    const auto address = parseRedisUrl(url);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(address->host),
                                                  address->port));
    // Redis takes a command as an array of strings with their lengths in front: PUBLISH with two
    // arguments starts with *3, then $7 and PUBLISH. The lengths count bytes, so arguments may
    // hold arbitrary binary data without escaping.
    std::string request = "*" + std::to_string(arguments.size()) + "\r\n";
    for (const std::string& argument : arguments)
        request += "$" + std::to_string(argument.size()) + "\r\n" + argument + "\r\n";
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string reply;
    // The read may bring in more than one line, hence the cut below. One line is the whole answer
    // for integer replies such as ":1", which is what the callers compare with.
    boost::asio::read_until(socket, boost::asio::dynamic_buffer(reply), "\r\n");
    return reply.substr(0, reply.find("\r\n"));
}

HttpResult rpc(unsigned short port, const std::string& function, const json& body) {
    return httpPost(port, "/rest/v1/rpc/" + function, body.dump(), {{"apikey", key}});
}

// Nodes are locals of the test body, so they stop before the fixture and its database are
// destroyed.
class Cluster : public ::testing::Test {
protected:
    void SetUp() override {
        const char* redis = std::getenv("THRUMLET_TEST_REDIS_URL");
        // A variable set to an empty string counts as not configured. Whether that skips the test
        // or fails it depends on servicesRequired(), so a run that must have the services can't
        // pass by skipping.
        if (database_.url().empty() || redis == nullptr || *redis == '\0') {
            if (servicesRequired())
                FAIL() << "THRUMLET_TEST_PG_URL and THRUMLET_TEST_REDIS_URL must be set";
            GTEST_SKIP() << "no PostgreSQL or Redis configured";
        }
        redisUrl_ = redis;
    }

    // Without an argument the node joins the shared Redis; the outage tests pass the URL of their
    // own.
    std::unique_ptr<ServerProcess> node(const std::string& redisUrl = {}) {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--database", database_.url(), "--redis", redisUrl.empty() ? redisUrl_ : redisUrl,
            "--threads", "2", "--store-threads", "2"});
        // Waits for the log line so that a test doesn't begin while the node is still without
        // Redis.
        EXPECT_TRUE(server->waitForOutput("connected to redis", 15s)) << server->output();
        return server;
    }

    // The code is the last six characters, which the thump test cuts off again.
    const std::string topic_ = "realtime:thrumlet-" + randomCode();
    PostgresDatabase database_;
    std::string redisUrl_;
};

TEST_F(Cluster, PresenceAndBroadcastsCrossNodes) {
    auto a = node(), b = node(), c = node();
    Member alice(a->port(), topic_);
    alice.join("alice");
    alice.track({{"name", "Alice"}});
    // Alice has to see herself before Bob joins; otherwise his join could overtake her track and
    // the next check would fail by chance.
    ASSERT_TRUE(alice.waitUntil([&] { return alice.keys().size() == 1; }, 5s));

    // A join's presence state holds the members of the other nodes.
    Member bob(b->port(), topic_);
    EXPECT_TRUE(bob.join("bob").contains("alice"));
    bob.track({{"name", "Bob"}});
    ASSERT_TRUE(alice.waitUntil([&] { return alice.keys().size() == 2; }, 5s));
    Member carol(c->port(), topic_);
    const json state = carol.join("carol");
    EXPECT_TRUE(state.contains("alice") && state.contains("bob")) << state;
    EXPECT_EQ(state["bob"]["metas"][0]["name"], "Bob");
    carol.track({{"name", "Carol"}});

    const std::set<std::string> everyone{"alice", "bob", "carol"};
    for (Member* member : {&alice, &bob, &carol}) {
        EXPECT_TRUE(member->waitUntil([&] { return member->keys() == everyone; }, 5s));
        EXPECT_TRUE(member->single());
    }
    // A changed meta replaces the old one everywhere.
    bob.track({{"name", "Bob"}, {"state", "away"}});
    // Gives the diff time to arrive. If only the new ref came through, Bob's key would hold two
    // refs and single() would fail.
    alice.drain(300ms);
    carol.drain(0ms);
    EXPECT_TRUE(alice.single());

    // One publisher's broadcasts arrive in order, and never back at the sender.
    for (int i = 0; i < 30; ++i)
        alice.broadcast({{"n", i}});
    for (Member* member : {&bob, &carol}) {
        // This must stop the test on failure, because the loop below indexes all 30 entries.
        ASSERT_TRUE(member->waitUntil([&] { return member->broadcasts().size() == 30; }, 5s));
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(member->broadcasts()[static_cast<std::size_t>(i)]["n"], i);
    }
    alice.drain(300ms);
    EXPECT_TRUE(alice.broadcasts().empty());

    // A member that asked for its own broadcasts gets each once, not again through Redis.
    Member echo(a->port(), topic_);
    echo.join("echo", true);
    echo.broadcast({{"n", "echo"}});
    // Carol sits on another node, so her 31st broadcast (30 from Alice and this one) shows that
    // the message has been through Redis. A second copy for the sender then has another 300 ms to
    // turn up.
    ASSERT_TRUE(carol.waitUntil([&] { return carol.broadcasts().size() == 31; }, 5s));
    echo.drain(300ms);
    EXPECT_EQ(echo.broadcasts().size(), 1u);
}

// Whoever reaches Redis can publish on a topic's channel and write its presence hash; what
// the nodes read there is bounded like what clients send.
TEST_F(Cluster, NodesSurviveDeeplyNestedMessagesInRedis) {
    auto a = node(), b = node();
    Member alice(a->port(), topic_);
    alice.join("alice");
    const std::string deep = std::string(30011, '\x91') + '\xc0';
    // Redis channels are not separated by database, and the channel name includes the database
    // number, so it has to be taken from the URL.
    const std::string channel =
        "thrumlet:" + std::to_string(parseRedisUrl(redisUrl_)->database) + ":topic:" + topic_;
    // PUBLISH answers with the number of receivers. With ":0" no node would have seen the message
    // and the rest would prove nothing.
    EXPECT_NE(redisCommand(redisUrl_, {"PUBLISH", channel, deep}), ":0") << "nobody listened";
    EXPECT_EQ(redisCommand(redisUrl_, {"HSET", "thrumlet:presence:" + topic_, "ghost|1", deep}),
              ":1");

    Member bob(b->port(), topic_);
    bob.join("bob");
    bob.track({{"name", "Bob"}});
    bob.broadcast({{"n", "after"}});
    // The broadcast crosses from b to a, so it shows that a still handles its subscription after
    // the nested message.
    EXPECT_TRUE(alice.waitUntil([&] { return alice.broadcasts().size() == 1; }, 5s)) << a->output();
    // Needs no wait of its own: Bob tracked before he broadcast, so his presence should have come
    // first.
    EXPECT_TRUE(alice.presence().contains("bob"));
    Member carol(a->port(), topic_);
    EXPECT_TRUE(carol.join("carol").contains("bob")) << "the presence hash is still read";
}

TEST_F(Cluster, ThumpsAreTakenOnceThroughConcurrentNodes) {
    auto a = node(), b = node(), c = node();
    const std::string code = topic_.substr(topic_.size() - 6);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(
            rpc(a->port(), "send_thump",
                {{"p_code", code}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}})
                .status,
            204u);
    std::vector<std::future<json>> takes;
    // Two takes on each of two nodes race both within a node and between nodes. The async policy
    // gives each its own thread; a deferred one would run only at get(), one after the other.
    for (unsigned short port : {b->port(), c->port(), b->port(), c->port()})
        takes.push_back(std::async(std::launch::async, [port, code] {
            return json::parse(
                rpc(port, "take_thumps", {{"p_code", code}, {"p_me", "laptop"}}).body);
        }));
    std::set<std::int64_t> ids;
    std::size_t rows = 0;
    for (auto& take : takes)
        for (const json& row : take.get()) {
            ids.insert(row["id"].get<std::int64_t>());
            ++rows;
        }
    // Both counts are needed. If one thump were lost and another taken twice, there would still be
    // 20 rows but only 19 ids.
    EXPECT_EQ(rows, 20u);
    EXPECT_EQ(ids.size(), 20u);
}

TEST_F(Cluster, DeadNodesMembersLeaveWithinTheBound) {
    auto a = node(), b = node();
    Member alice(a->port(), topic_);
    alice.join("alice");
    alice.track({{"name", "Alice"}});
    Member bob(b->port(), topic_);
    bob.join("bob");
    bob.track({{"name", "Bob"}});
    ASSERT_TRUE(alice.waitUntil([&] { return alice.keys().size() == 2; }, 5s));

    const auto killed = Clock::now();
    // SIGKILL can't be caught, so the node has no chance to announce that its members leave; the
    // others must find out themselves.
    b->stop(SIGKILL);
    ASSERT_TRUE(alice.waitUntil([&] { return !alice.presence().contains("bob"); }, failureBound));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    std::cout << "leaves of a killed node after " << took.count() << " ms" << std::endl;

    // Alice's view comes from diffs. A newcomer shows that the state handed out at a join has
    // dropped Bob as well.
    Member late(a->port(), topic_);
    EXPECT_FALSE(late.join("late").contains("bob"));
}

TEST_F(Cluster, ConvergesAfterRedisRestart) {
    const char* redisServer = std::getenv("THRUMLET_TEST_REDIS_SERVER");
    ASSERT_NE(redisServer, nullptr);
    const std::string port = std::to_string(freePort());
    // Persistence is off, so the restarted Redis comes up empty and presence must be supplied
    // again by the nodes.
    const std::vector<std::string> redisCommand{
        redisServer, "--bind", "127.0.0.1", "--port", port, "--save", "", "--appendonly", "no"};
    auto redis = std::make_unique<ChildProcess>(redisCommand);
    ASSERT_TRUE(redis->waitForLine("Ready to accept connections", 10s));
    const std::string url = "redis://127.0.0.1:" + port;
    auto a = node(url), b = node(url);

    Member alice(a->port(), topic_);
    alice.join("alice");
    alice.track({{"name", "Alice"}});
    auto bob = std::make_unique<Member>(b->port(), topic_);
    bob->join("bob");
    bob->track({{"name", "Bob"}});
    ASSERT_TRUE(alice.waitUntil([&] { return alice.keys().size() == 2; }, 5s));

    // Also frees the port: the assignment below starts the new process before it destroys the old
    // object.
    redis->stop(SIGKILL);
    // While Redis is away each node keeps serving its own members.
    bob->vanish();
    // Bob leaves and Dave joins on b while a can't hear of either, so a has both a missed leave
    // and a missed join to make up for.
    bob.reset();
    Member dave(b->port(), topic_);
    dave.join("dave");
    dave.track({{"name", "Dave"}});
    Member erin(a->port(), topic_);
    erin.join("erin");
    erin.track({{"name", "Erin"}});
    ASSERT_TRUE(alice.waitUntil([&] { return alice.presence().contains("erin"); }, 5s));

    redis = std::make_unique<ChildProcess>(redisCommand);
    ASSERT_TRUE(redis->waitForLine("Ready to accept connections", 10s));
    // Measured from when Redis is ready, so its own start-up time doesn't count towards the bound.
    const auto restarted = Clock::now();
    const std::set<std::string> expected{"alice", "dave", "erin"};
    EXPECT_TRUE(alice.waitUntil([&] { return alice.keys() == expected; }, failureBound));
    EXPECT_TRUE(dave.waitUntil([&] { return dave.keys() == expected; }, failureBound));
    std::cout
        << "converged "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count()
        << " ms after Redis came back" << std::endl;
    // Equal key sets can still hide doubled refs, so late frames get time to arrive before
    // single() looks.
    alice.drain(500ms);
    EXPECT_TRUE(alice.single());
    EXPECT_TRUE(dave.single());

    // Presence could agree while the channel subscription was still dead; a broadcast from b to a
    // checks that path.
    dave.broadcast({{"n", "after"}});
    EXPECT_TRUE(alice.waitUntil([&] { return alice.broadcasts().size() == 1; }, 5s));
}

// A Redis that stops answering without closing its sockets (a frozen VM, a stalled disk):
// the nodes notice by their watchdog, keep serving their own members, and converge once it
// answers again.
TEST_F(Cluster, NoticesAStalledRedisAndConvergesWhenItAnswersAgain) {
    const char* redisServer = std::getenv("THRUMLET_TEST_REDIS_SERVER");
    ASSERT_NE(redisServer, nullptr);
    const std::string port = std::to_string(freePort());
    ChildProcess redis(
        {redisServer, "--bind", "127.0.0.1", "--port", port, "--save", "", "--appendonly", "no"});
    ASSERT_TRUE(redis.waitForLine("Ready to accept connections", 10s));
    const std::string url = "redis://127.0.0.1:" + port;
    auto a = node(url), b = node(url);
    Member alice(a->port(), topic_);
    alice.join("alice");
    alice.track({{"name", "Alice"}});
    Member bob(b->port(), topic_);
    bob.join("bob");
    bob.track({{"name", "Bob"}});
    ASSERT_TRUE(alice.waitUntil([&] { return alice.keys().size() == 2; }, 5s));

    // A stopped process keeps its sockets open, so the nodes see neither a close nor an error,
    // only silence.
    redis.signal(SIGSTOP);
    const auto stalled = Clock::now();
    // The watchdog: no answer within its bound counts as Redis gone.
    for (ServerProcess* server : {a.get(), b.get()})
        EXPECT_TRUE(server->waitForOutput("unavailable (no answer)", failureBound))
            << server->output();
    std::cout
        << "noticed "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stalled).count()
        << " ms after Redis stalled" << std::endl;
    Member erin(a->port(), topic_);
    erin.join("erin");
    erin.track({{"name", "Erin"}});
    EXPECT_TRUE(alice.waitUntil([&] { return alice.presence().contains("erin"); }, 5s))
        << "a node serves its own members meanwhile";
    erin.broadcast({{"n", "local"}});
    EXPECT_TRUE(alice.waitUntil([&] { return alice.broadcasts().size() == 1; }, 5s));

    // The same process goes on with its data intact, unlike after a restart. Entries from before
    // the stall meet whatever the nodes write on reconnecting, and each member must still appear
    // once.
    redis.signal(SIGCONT);
    const std::set<std::string> expected{"alice", "bob", "erin"};
    EXPECT_TRUE(alice.waitUntil([&] { return alice.keys() == expected; }, failureBound));
    EXPECT_TRUE(bob.waitUntil([&] { return bob.keys() == expected; }, failureBound));
    alice.drain(500ms);
    bob.drain(0ms);
    EXPECT_TRUE(alice.single());
    EXPECT_TRUE(bob.single());
    bob.broadcast({{"n", "after"}});
    // Two in all: Erin's local one during the stall and this one from the other node.
    EXPECT_TRUE(alice.waitUntil([&] { return alice.broadcasts().size() == 2; }, 5s));
}

} // namespace
