// SPDX-License-Identifier: MIT
#include "base/base64url.h"
#include "core/options.h"
#include "core/push_rules.h"
#include "push/vapid_key.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace thrumlet::server;

// Checks the rules that web push rests on: base64url text, the list of allowed push hosts, the
// choice of devices to notify, the command-line flags and the server's key file. The pieces feed
// one another: --push-host fills a PushHosts, and a VapidKey gives its public key as base64url
// text that the decoder must read back. The tests call these functions directly, with no server
// running, and the key test keeps its files in a directory of its own.
TEST(Base64Url, RoundTripsAndRefusesWhatNoEncoderWrites) {
    // The last pair covers the letters that differ from plain base64: FB FF splits into the
    // six-bit groups 62, 63 and 60, written as -, _ and 8.
    const std::pair<std::string, std::string> known[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
    for (const auto& [bytes, text] : known) {
        EXPECT_EQ(base64UrlEncode(bytes), text);
        EXPECT_EQ(base64UrlDecode(text), bytes) << text;
    }
    // In "Zh" the h stands for 33, binary 100001. A single byte needs only its top two bits, so
    // the low four must be zero, as they are in "Zg".
    for (const char* bad : {"Zg==", "Z", "Zm9v+", "Zm9v/", "Zh", "Zm9 v"})
        EXPECT_FALSE(base64UrlDecode(bad)) << bad;
}

TEST(PushHosts, TheBuiltInServicesUntilOthersAreNamed) {
    PushHosts hosts;
    for (const char* host : {"fcm.googleapis.com", "FCM.googleapis.com", "web.push.apple.com",
                             "updates.push.services.mozilla.com", "db5.notify.windows.com"})
        EXPECT_TRUE(hosts.allows(host)) << host;
    // A wildcard host needs a label in front: db5.notify.windows.com passes above, the bare
    // notify.windows.com does not. The other names show that a match covers the whole name, not
    // its start or end.
    for (const char* host : {"notify.windows.com", "evilfcm.googleapis.com", "googleapis.com",
                             "fcm.googleapis.com.evil.example", ""})
        EXPECT_FALSE(hosts.allows(host)) << host;

    // The first add replaces the built-in list and later ones extend it, so push.example.org still
    // passes after other.example is added.
    ASSERT_TRUE(hosts.add("push.example.org,*.Push.Example.NET"));
    EXPECT_FALSE(hosts.allows("fcm.googleapis.com"));
    EXPECT_TRUE(hosts.allows("push.example.org"));
    EXPECT_TRUE(hosts.allows("a.push.example.net"));
    ASSERT_TRUE(hosts.add("other.example"));
    EXPECT_TRUE(hosts.allows("push.example.org"));
    EXPECT_TRUE(hosts.allows("other.example"));
    for (const char* bad : {"", "a..b", "*", "*.", "host:443", "https://x.example", "a b", ",x"})
        EXPECT_FALSE(hosts.add(bad)) << bad;
}

TEST(PushHosts, EndpointHostIsTheUrlsHost) {
    EXPECT_EQ(endpointHost("https://FCM.googleapis.com/fcm/send/x"), "fcm.googleapis.com");
    EXPECT_EQ(endpointHost("https://web.push.apple.com:443/Q?x"), "web.push.apple.com");
    EXPECT_EQ(endpointHost("https://evil.example#@web.push.apple.com/"), "") << "read two ways";
    EXPECT_EQ(endpointHost("http://[::1]:8080/p"), "::1");
    EXPECT_EQ(endpointHost("no scheme"), "");
}

TEST(PushTargets, BrowsersOnTheChannelAreLeftOutWebhooksNever) {
    const PushTarget phoneHere{"here", {"https://p.example/1", "k", "a"}};
    const PushTarget phoneAway{"away", {"https://p.example/2", "k", "a"}};
    const PushTarget hookHere{"here", {"https://hooks.example/3"}};
    // Presence silences only targets with browser keys. hookHere shares the id "here" but carries
    // just a URL, so it stays.
    EXPECT_EQ(targetsAway({phoneHere, phoneAway, hookHere}, {"here", "other"}),
              (std::vector<PushTarget>{phoneAway, hookHere}));
    EXPECT_EQ(targetsAway({phoneHere}, {}), (std::vector<PushTarget>{phoneHere}));
}

TEST(ServerOptions, WebPushFlags) {
    const auto parse = [](std::vector<std::string> arguments) {
        // The environment lookup finds nothing, so the result depends on the arguments alone.
        return parseCommandLine(arguments, [](const char*) { return std::nullopt; });
    };
    const auto parsed = parse({"--vapid-key", "/etc/thrumlet/vapid.pem", "--vapid-contact",
                               "mailto:ops@example.org", "--push-host", "push.example.org"});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::run) << parsed.error;
    EXPECT_EQ(parsed.options.vapidKey, "/etc/thrumlet/vapid.pem");
    EXPECT_EQ(parsed.options.vapidSubject, "mailto:ops@example.org");
    EXPECT_TRUE(parsed.options.webPushHosts.allows("push.example.org"));
    EXPECT_FALSE(parsed.options.webPushHosts.allows("fcm.googleapis.com"));
    EXPECT_TRUE(parse({}).options.vapidSubject.empty());
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--vapid-key", ""},
                                               {"--vapid-contact", "ops@example.org"},
                                               {"--vapid-contact", "mailto:"},
                                               {"--vapid-contact", "https://example.org/a b"},
                                               {"--vapid-contact", "mailto:\"x\"@example.org"},
                                               {"--push-host", "https://push.example.org"}})
        EXPECT_EQ(parse(bad).action, ParsedCommandLine::Action::fail) << bad[1];
}

TEST(VapidKey, MadeOnceReadableByTheOwnerOnlyAndKept) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("thrumlet-vapid-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "vapid-key.pem").string();
    const std::string made = VapidKey::open(path, true).publicKey();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Subscriptions are tied to the public key, so reopening must give the same one, whether or
    // not creating is allowed.
    EXPECT_EQ(VapidKey::open(path, true).publicKey(), made);
    EXPECT_EQ(VapidKey::open(path, false).publicKey(), made);
    // An uncompressed P-256 point is one prefix byte and two 32-byte coordinates: 1 + 32 + 32 =
    // 65.
    EXPECT_EQ(base64UrlDecode(made)->size(), 65u);
    EXPECT_NE(VapidKey::generate().publicKey(), made);

    // A key named on the command line is never made up, and must be a P-256 one.
    EXPECT_THROW(VapidKey::open((directory / "missing.pem").string(), false), std::runtime_error);
    const std::string other = (directory / "other.pem").string();
    std::ofstream(other) << "not a key\n";
    EXPECT_THROW(VapidKey::open(other, false), std::runtime_error);
    std::filesystem::remove_all(directory);
}
