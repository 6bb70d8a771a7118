// SPDX-License-Identifier: MIT
// The platform-free parts of cluster mode: the other nodes' presence and its diffs, the
// messages nodes exchange, and the Redis address on the command line.
#include "cluster/bus_messages.h"
#include "core/options.h"
#include "core/remote_presence.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;
using nlohmann::json;
using Kind = RemotePresenceChange::Kind;

namespace {

PresenceEntry entry(const std::string& key, const std::string& ref, const std::string& state) {
    return PresenceEntry{key, {{"phx_ref", ref}, {"state", state}}};
}

RemotePresenceChange set(const std::string& node, std::uint64_t member, PresenceEntry value) {
    RemotePresenceChange change;
    change.node = node;
    change.member = member;
    change.entry = std::move(value);
    return change;
}

RemotePresenceChange erase(const std::string& node, std::uint64_t member) {
    RemotePresenceChange change;
    change.kind = Kind::erase;
    change.node = node;
    change.member = member;
    return change;
}

RemotePresenceChange replace(const std::string& node, RemotePresence::Entries entries) {
    RemotePresenceChange change;
    change.kind = Kind::replaceNode;
    change.node = node;
    change.entries = std::move(entries);
    return change;
}

json metas(std::initializer_list<PresenceEntry> entries) {
    json out = json::object();
    for (const auto& item : entries)
        out[item.key]["metas"].push_back(item.meta);
    return out;
}

ParsedCommandLine parse(std::vector<std::string> arguments,
                        std::map<std::string, std::string> environment = {}) {
    return parseCommandLine(arguments, [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    });
}

} // namespace

TEST(RemotePresence, ChangesBecomeTheDiffsMembersNeed) {
    RemotePresence remote;
    const auto away = entry("bob", "r1", "away");
    const auto active = entry("bob", "r2", "active");

    auto diff = remote.apply(set("B", 1, away));
    EXPECT_EQ(diff.joins, metas({away}));
    EXPECT_TRUE(diff.leaves.empty());
    EXPECT_TRUE(remote.apply(set("B", 1, away)).empty()) << "a repeated change says nothing";

    diff = remote.apply(set("B", 1, active));
    EXPECT_EQ(diff.joins, metas({active}));
    EXPECT_EQ(diff.leaves, metas({away}));

    EXPECT_TRUE(remote.apply(erase("C", 7)).empty());
    diff = remote.apply(erase("B", 1));
    EXPECT_EQ(diff.leaves, metas({active}));
    EXPECT_EQ(remote.size(), 0u);
}

TEST(RemotePresence, ANodeGoneOrReplacedLeavesOnlyWhatChanged) {
    RemotePresence remote;
    const auto bob = entry("bob", "r1", "active");
    const auto carol = entry("carol", "r2", "active");
    const auto dave = entry("dave", "r3", "away");
    remote.apply(set("B", 1, bob));
    remote.apply(set("B", 2, carol));
    remote.apply(set("C", 1, dave));

    auto diff = remote.apply(replace("B", {{2, carol}}));
    EXPECT_TRUE(diff.joins.empty());
    EXPECT_EQ(diff.leaves, metas({bob}));

    diff = remote.apply(replace("C", {}));
    EXPECT_EQ(diff.leaves, metas({dave}));
    EXPECT_EQ(remote.size(), 1u);

    json state = json::object();
    remote.addTo(state);
    EXPECT_EQ(state, metas({carol}));
}

TEST(RemotePresence, AWholeReplacementDiffsAgainstWhatMembersWereTold) {
    RemotePresence remote;
    const auto bob = entry("bob", "r1", "active");
    const auto ghost = entry("ghost", "r9", "active");
    const auto erin = entry("erin", "r5", "active");
    remote.apply(set("B", 1, bob));
    remote.apply(set("G", 1, ghost));

    const auto diff = remote.replace({{"B", {{1, bob}}}, {"E", {{4, erin}}}});
    EXPECT_EQ(diff.joins, metas({erin}));
    EXPECT_EQ(diff.leaves, metas({ghost}));
}

TEST(RemotePresence, ReplayingHeardChangesOverAReadGivesTheLatestState) {
    // A read taken after some of the heard changes already happened: replaying all of them
    // in order still ends right, a leave heard before the read included.
    const auto bob = entry("bob", "r1", "active");
    const auto carol = entry("carol", "r2", "active");
    RemotePresence::Nodes read{{"B", {{1, bob}}}};
    for (const auto& change : {erase("B", 1), set("B", 2, carol), set("B", 1, bob), erase("B", 1)})
        RemotePresence::applyTo(read, change);
    EXPECT_EQ(read, (RemotePresence::Nodes{{"B", {{2, carol}}}}));
}

TEST(BusMessages, EveryKindSurvivesTheTrip) {
    BroadcastContent content{
        {{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}},
        UserBroadcast{"", "thump", "{}", PayloadEncoding::binary, std::string("\0\xff\x01", 3)}};
    const auto decoded = decodeBusMessage(encodeBusMessage(BusBroadcast{"node-a", content}));
    ASSERT_TRUE(decoded);
    const auto& broadcast = std::get<BusBroadcast>(*decoded);
    EXPECT_EQ(broadcast.node, "node-a");
    EXPECT_EQ(broadcast.content.textPayload, content.textPayload);
    ASSERT_TRUE(broadcast.content.binary);
    EXPECT_EQ(broadcast.content.binary->payload, std::string("\0\xff\x01", 3));
    EXPECT_EQ(broadcast.content.binary->encoding, PayloadEncoding::binary);

    const auto bob = entry("bob", "r1", "active");
    for (const RemotePresenceChange& change :
         {set("B", 3, bob), erase("B", 3), replace("B", {{3, bob}, {4, bob}}), replace("B", {})}) {
        const auto back = decodeBusMessage(encodeBusMessage(change));
        ASSERT_TRUE(back);
        const auto& same = std::get<RemotePresenceChange>(*back);
        EXPECT_EQ(same.kind, change.kind);
        EXPECT_EQ(same.node, change.node);
        EXPECT_EQ(same.member, change.member);
        EXPECT_EQ(same.entry, change.entry);
        EXPECT_EQ(same.entries, change.entries);
    }
    EXPECT_EQ(decodePresenceEntry(encodePresenceEntry(bob)), bob);
}

TEST(BusMessages, TheSweepsAnnouncementAndJunk) {
    // What the sweep script packs in Lua: {k = 'g', n = node}.
    const auto gone = json::to_msgpack(json{{"k", "g"}, {"n", "dead"}});
    const auto decoded = decodeBusMessage(std::string(gone.begin(), gone.end()));
    ASSERT_TRUE(decoded);
    const auto& change = std::get<RemotePresenceChange>(*decoded);
    EXPECT_EQ(change.kind, Kind::replaceNode);
    EXPECT_EQ(change.node, "dead");
    EXPECT_TRUE(change.entries.empty());

    for (const json& junk :
         {json("text"), json{{"k", "b"}}, json{{"k", "s"}, {"n", "a"}},
          json{{"k", "?"}, {"n", "a"}}, json{{"k", "b"}, {"n", "a"}, {"t", 5}}}) {
        const auto bytes = json::to_msgpack(junk);
        EXPECT_FALSE(decodeBusMessage(std::string(bytes.begin(), bytes.end()))) << junk;
    }
    EXPECT_FALSE(decodeBusMessage("\xc1 not msgpack"));
    // Whole before narrowing: 2^32 + 1 would read as 1 in 32 bits.
    const auto binary = json::to_msgpack(
        json{{"k", "b"},
             {"n", "a"},
             {"x", json::array({"thump", "", 4294967297ull, json::binary({'h', 'i'})})}});
    EXPECT_FALSE(decodeBusMessage(std::string(binary.begin(), binary.end())));
    // Deeper than any client may send: refused before the reader recurses.
    const std::string deep = std::string(30011, '\x91') + '\xc0';
    EXPECT_FALSE(decodeBusMessage(deep));
    EXPECT_FALSE(decodePresenceEntry(deep));
    // A member's meta as deep as a client may send still crosses, inside its envelope.
    const json deepMeta{{"a", json::parse(std::string(28, '[') + std::string(28, ']'))}};
    EXPECT_TRUE(
        decodeBusMessage(encodeBusMessage(replace("a", {{7, PresenceEntry{"k", deepMeta}}}))));
    EXPECT_EQ(parsePresenceField(presenceField("a|b", 42))->member, 42u);
    EXPECT_EQ(parsePresenceField(presenceField("a|b", 42))->node, "a|b");
    EXPECT_FALSE(parsePresenceField("node|"));
    EXPECT_FALSE(parsePresenceField("no-bar"));
}

TEST(RedisUrl, AddressesAndCredentials) {
    struct Case {
        const char* url;
        const char* host;
        unsigned port;
        unsigned database;
        const char* user;
        const char* password;
    };
    for (const Case& c : {Case{"redis://127.0.0.1", "127.0.0.1", 6379, 0, "", ""},
                          Case{"redis://cache:6380/2", "cache", 6380, 2, "", ""},
                          Case{"redis://:s%40cret@[::1]:7000/1", "::1", 7000, 1, "", "s@cret"},
                          Case{"redis://app:pw@host/3", "host", 6379, 3, "app", "pw"}}) {
        const auto address = parseRedisUrl(c.url);
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->database, c.database);
        EXPECT_EQ(address->user, c.user);
        EXPECT_EQ(address->password, c.password);
        EXPECT_EQ(address->display().find("pw"), std::string::npos);
    }
    for (const char* bad : {"http://host", "redis://", "redis://host:0", "redis://host:99999",
                            "redis://host/x", "redis://:%zz@host", "redis://[::1", "redis://::1",
                            "redis://::1:6379", "redis://fe80::1/0"})
        EXPECT_FALSE(parseRedisUrl(bad)) << bad;

    const std::string url = "redis://app:hunter2@host:6379/0";
    const auto span = redisUrlPasswordSpan(url);
    ASSERT_TRUE(span);
    EXPECT_EQ(url.substr(span->first, span->second), "hunter2");
    EXPECT_FALSE(redisUrlPasswordSpan("redis://host:6379"));
}

// Whatever password parsing finds is what gets blanked on the command line.
TEST(RedisUrl, ParsingAndBlankingAgreeOnThePassword) {
    for (const char* url :
         {"redis://:pa?ss@host", "redis://:pa#ss@host:6380/1", "redis://app:a/b@host",
          "redis://:x@y@host", "redis://u:p?q#r@[::1]/2", "redis://:@host"}) {
        const auto address = parseRedisUrl(url);
        const auto span = redisUrlPasswordSpan(url);
        if (!address) {
            EXPECT_FALSE(span && span->second > 0) << url;
            continue;
        }
        ASSERT_TRUE(span) << url;
        EXPECT_EQ(std::string(url).substr(span->first, span->second), address->password) << url;
    }
}

TEST(RedisUrl, TheCommandLineNeedsAShareableMailboxAndTakesThePasswordFromTheEnvironment) {
    const std::vector<std::string> cluster{"--database", "postgresql://db/x", "--redis",
                                           "redis://cache:6380/1"};
    const auto parsed = parse(cluster, {{"THRUMLET_REDIS_PASSWORD", "from-env"}});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::run) << parsed.error;
    ASSERT_TRUE(parsed.options.redis);
    EXPECT_EQ(parsed.options.redis->display(), "cache:6380/1");
    EXPECT_EQ(parsed.options.redis->password, "from-env");

    EXPECT_EQ(parse({"--database", "postgresql://db/x", "--redis", "redis://:inurl@cache"},
                    {{"THRUMLET_REDIS_PASSWORD", "from-env"}})
                  .options.redis->password,
              "inurl");
    EXPECT_FALSE(parse({}).options.redis);
    EXPECT_EQ(parse({"--redis", "redis://cache"}).action, ParsedCommandLine::Action::fail);
    EXPECT_EQ(parse({"--database", "postgresql://db/x", "--redis", "cache:6379"}).action,
              ParsedCommandLine::Action::fail);
}
