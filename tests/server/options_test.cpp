// SPDX-License-Identifier: MIT
#include "core/options.h"

#include <gtest/gtest.h>
#include <map>

using namespace thrumlet::server;

namespace {

// Checks how parseCommandLine turns arguments and environment variables into an action with
// options or an error. The parse helper answers variable lookups from a map instead of the process
// environment, so results do not depend on the machine running the tests. Tests of accepted
// command lines assert the action before they look at the options, while tests of refused ones
// look for the fail action and, for numbers, at the error text as well.
ParsedCommandLine parse(std::vector<std::string> arguments,
                        std::map<std::string, std::string> environment = {{"HOME", "/home/u"}}) {
    // A name missing from the map gives nullopt, which keeps an unset variable distinct from one
    // set to an empty string.
    return parseCommandLine(arguments, [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    });
}

} // namespace

TEST(CommandLine, DefaultsMatchTheApp) {
    const auto parsed = parse({});
    // An assertion rather than an expectation, since the options mean little if parsing did not
    // end in run.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::run);
    EXPECT_EQ(parsed.options.listenHost, "127.0.0.1");
    EXPECT_EQ(parsed.options.listenPort, 54321);
    EXPECT_EQ(parsed.options.key, THRUMLET_DEFAULT_KEY);
    // With HOME alone, the directory is built below .local/share in it.
    EXPECT_EQ(parsed.options.dataDirectory, "/home/u/.local/share/thrumlet-server");
    EXPECT_TRUE(parsed.options.database.empty());
    // The map given here replaces the default one entirely, so HOME is unset and the path can come
    // from XDG_DATA_HOME alone.
    EXPECT_EQ(parse({}, {{"XDG_DATA_HOME", "/x"}}).options.dataDirectory, "/x/thrumlet-server");
}

TEST(CommandLine, FlagsSetTheirOptions) {
    // All flags go in one command line, which also shows that they do not disturb each other.
    // --allow-http-push-loopback takes no value, so the element after it must be read as the next
    // flag. The certificate and key come together because either one alone is refused.
    const auto parsed = parse({"--listen",
                               "[::1]:0",
                               "--database",
                               "postgresql://db/x",
                               "--key",
                               "k",
                               "--threads",
                               "3",
                               "--retention-days",
                               "2",
                               "--max-thumps-per-code",
                               "7",
                               "--max-connections-per-ip",
                               "5",
                               "--idle-timeout",
                               "9",
                               "--allow-http-push-loopback",
                               "--tls-cert",
                               "c.pem",
                               "--tls-key",
                               "k.pem",
                               "--log-level",
                               "warning",
                               "--trusted-proxy",
                               "10.0.0.0/8,::1",
                               "--trusted-proxy",
                               "[2001:db8::]/32"});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::run) << parsed.error;
    // The brackets only separate the IPv6 address from the port: [::1]:0 gives host ::1 and port
    // 0, and zero is accepted here.
    EXPECT_EQ(parsed.options.listenHost, "::1");
    EXPECT_EQ(parsed.options.listenPort, 0);
    EXPECT_EQ(parsed.options.database, "postgresql://db/x");
    EXPECT_EQ(parsed.options.key, "k");
    EXPECT_EQ(parsed.options.threads, 3u);
    // Days are turned into hours: 2 * 24 = 48.
    EXPECT_EQ(parsed.options.mailbox.retention, std::chrono::hours(48));
    EXPECT_EQ(parsed.options.mailbox.maxThumpsPerCode, 7);
    EXPECT_EQ(parsed.options.perAddress.connections, 5u);
    EXPECT_EQ(parsed.options.idleTimeout, std::chrono::seconds(9));
    EXPECT_TRUE(parsed.options.allowLoopbackHttpPush);
    EXPECT_EQ(parsed.options.tlsCertificate, "c.pem");
    EXPECT_EQ(parsed.options.tlsKey, "k.pem");
    EXPECT_EQ(parsed.options.logLevel, LogLevel::warning);
    // The first two addresses match the comma-separated list and the third matches the second
    // --trusted-proxy, so repeating the flag adds to the list instead of replacing it.
    for (const char* proxy : {"10.200.0.1", "::1", "2001:db8:ffff::2"})
        EXPECT_TRUE(parsed.options.trustedProxies.trusts(proxy)) << proxy;
    // A /8 compares the first octet, and 11 is not 10.
    EXPECT_FALSE(parsed.options.trustedProxies.trusts("11.0.0.1"));
    EXPECT_EQ(parse({}).options.logLevel, LogLevel::info);
    EXPECT_TRUE(parse({}).options.trustedProxies.empty());
}

TEST(CommandLine, HelpVersionAndMistakes) {
    EXPECT_EQ(parse({"--help"}).action, ParsedCommandLine::Action::help);
    EXPECT_EQ(parse({"--version"}).action, ParsedCommandLine::Action::version);
    const std::vector<std::vector<std::string>> wrong = {{"--listen", "54321"},
                                                         {"--listen", "host:99999"},
                                                         {"--threads", "many"},
                                                         {"--database", "mysql://x"},
                                                         {"--bogus", "1"},
                                                         {"--key"},
                                                         {"--threads", "0"},
                                                         {"--bogus"},
                                                         {"--tls-cert", "c.pem"},
                                                         {"--tls-key", "k.pem"},
                                                         {"--log-level", "loud"},
                                                         {"--trusted-proxy", "proxy.example"},
                                                         {"--trusted-proxy", "10.0.0.0/33"},
                                                         {"--trusted-proxy", "::1,"}};
    for (const auto& arguments : wrong)
        EXPECT_EQ(parse(arguments).action, ParsedCommandLine::Action::fail) << arguments[0];
}

TEST(CommandLine, NumbersOutsideTheirRangeAreRefusedNotWrapped) {
    // 18446744073709551615 is 2^64 - 1, which becomes -1 when converted to a signed 64-bit number.
    // The last four values have a sign, a leading space or a trailing letter; the standard
    // conversions such as std::stoi accept several of these forms, so they show that the whole
    // text must be digits.
    const std::vector<std::pair<std::string, std::string>> wrong = {
        {"--retention-days", "0"},
        {"--retention-days", "9223372036854775808"}, // 2^63: negative once signed
        {"--retention-days", "3654"},
        {"--max-thumps-per-code", "9223372036854775808"},
        {"--max-thumps-per-code", "18446744073709551615"},
        {"--idle-timeout", "0"},
        {"--idle-timeout", "18446744073709551616"}, // past 64 bits
        {"--idle-timeout", "86401"},
        {"--threads", "-1"},
        {"--store-threads", "+3"},
        {"--joins-per-minute", " 5"},
        {"--rpc-per-minute", "5x"},
    };
    for (const auto& [flag, value] : wrong) {
        const auto parsed = parse({flag, value});
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::fail) << flag << " " << value;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with the flag and this wording.
        EXPECT_EQ(parsed.error.rfind(flag + " needs a whole number from ", 0), 0u) << parsed.error;
    }
    // Values on the edge must pass: 3653 days is accepted where 3654 is refused, and 1 where 0 is
    // refused.
    const auto edges =
        parse({"--retention-days", "3653", "--idle-timeout", "1", "--max-thumps-per-code", "1"});
    ASSERT_EQ(edges.action, ParsedCommandLine::Action::run) << edges.error;
    EXPECT_EQ(edges.options.mailbox.retention, std::chrono::hours(24 * 3653));
    EXPECT_EQ(edges.options.idleTimeout, std::chrono::seconds(1));
}
