// SPDX-License-Identifier: MIT
#include "core/bounded_json.h"
#include "core/wire.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

// Checks the translation between wire frames and messages, and the JSON guards around it. The
// protocol version picks the shape of a text frame: an object with named keys for v1, an array of
// five elements in fixed order for v2. Binary frames start with a kind byte, field lengths and an
// encoding, followed by the fields themselves. Bad input yields an empty optional. The last tests
// cover the limit on nesting, which text decoding applies too, and the replacement of numbers too
// large for a double.
TEST(ProtocolVersion, AbsentMeansOneAndUnknownIsRefused) {
    EXPECT_EQ(parseProtocolVersion(""), ProtocolVersion::v1);
    EXPECT_EQ(parseProtocolVersion("1.0.0"), ProtocolVersion::v1);
    EXPECT_EQ(parseProtocolVersion("2.0.0"), ProtocolVersion::v2);
    EXPECT_EQ(parseProtocolVersion("3.0.0"), std::nullopt);
    // The version must match in full; a shortened form is refused, not completed.
    EXPECT_EQ(parseProtocolVersion("1.0"), std::nullopt);
}

TEST(TextFrames, DecodeBothVersions) {
    const auto v1 =
        decodeTextFrame(R"({"topic":"realtime:x","event":"phx_join","payload":{"a":1},"ref":"3"})",
                        ProtocolVersion::v1);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->topic, "realtime:x");
    EXPECT_EQ(v1->event, "phx_join");
    EXPECT_EQ(v1->payload, (nlohmann::json{{"a", 1}}));
    EXPECT_EQ(v1->ref, "3");
    // The v1 object here has no join reference, and the decoder leaves null, not empty text.
    EXPECT_TRUE(v1->joinRef.is_null());

    const auto v2 = decodeTextFrame(R"(["1",7,"phoenix","heartbeat",{}])", ProtocolVersion::v2);
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->joinRef, "1");
    EXPECT_EQ(v2->ref, "7"); // numbers are taken as their text
    EXPECT_EQ(v2->topic, "phoenix");
}

TEST(TextFrames, RejectMalformed) {
    const std::pair<const char*, ProtocolVersion> cases[] = {
        {"not json", ProtocolVersion::v1},
        {"[]", ProtocolVersion::v1},
        {R"({"event":"x","payload":{}})", ProtocolVersion::v1},           // no topic
        {R"({"topic":"t","event":5,"payload":{}})", ProtocolVersion::v1}, // event not text
        {R"({"topic":"t","event":"e","ref":{}})", ProtocolVersion::v1},   // ref an object
        {R"({"topic":"t","event":"e"})", ProtocolVersion::v2},            // object in v2
        {R"(["1","2","t","e"])", ProtocolVersion::v2},                    // four elements
        {R"([null,null,1,"e",{}])", ProtocolVersion::v2},                 // topic a number
        {"\"\xff\xfe\"", ProtocolVersion::v1},                            // not UTF-8
    };
    for (const auto& [text, version] : cases)
        EXPECT_FALSE(decodeTextFrame(text, version)) << text;
}

TEST(TextFrames, VersionOneNeverCarriesJoinRef) {
    const Message message{"5", "6", "realtime:x", "phx_reply", {{"status", "ok"}}};
    // Comparing parsed values keeps key order and spacing out of the test, and an extra join
    // reference key would still fail it.
    const auto v1 = nlohmann::json::parse(encodeTextFrame(message, ProtocolVersion::v1));
    EXPECT_EQ(v1, (nlohmann::json{{"topic", "realtime:x"},
                                  {"event", "phx_reply"},
                                  {"payload", {{"status", "ok"}}},
                                  {"ref", "6"}}));
    const auto v2 = nlohmann::json::parse(encodeTextFrame(message, ProtocolVersion::v2));
    EXPECT_EQ(v2, nlohmann::json::parse(R"(["5","6","realtime:x","phx_reply",{"status":"ok"}])"));
}

TEST(BinaryFrames, BroadcastPushRoundTripsAndUserBroadcastHasItsLayout) {
    const BroadcastPush push{
        "10", "1", "realtime:chat", "user-event", "", PayloadEncoding::json, R"({"a":1})"};
    const std::string bytes = encodeBroadcastPush(push);
    // Kind 3, then the lengths 2 for "10", 1 for "1", 13 for the topic and 10 for the event; the
    // seventh byte is the encoding, 1 for JSON. The count of 7 is needed because of the zero byte.
    ASSERT_EQ(bytes.substr(0, 7), std::string("\x03\x02\x01\x0d\x0a\x00\x01", 7));
    const auto decoded = decodeBroadcastPush(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->joinRef, "10");
    EXPECT_EQ(decoded->ref, "1");
    EXPECT_EQ(decoded->topic, "realtime:chat");
    EXPECT_EQ(decoded->userEvent, "user-event");
    EXPECT_EQ(decoded->payload, R"({"a":1})");

    const auto out = encodeUserBroadcast(
        {"realtime:chat", "message", R"({"id":"x"})", PayloadEncoding::binary, "\x01\x02"});
    ASSERT_TRUE(out);
    // Kind 4, topic 13, event 7, metadata 10, encoding 0 for binary. The payload has no length of
    // its own: it is whatever follows the metadata.
    EXPECT_EQ(*out, std::string("\x04\x0d\x07\x0a\x00", 5) + "realtime:chat" + "message" +
                        R"({"id":"x"})" + "\x01\x02");
    // Each length has one byte, so 255 is the most it can hold; a topic of 256 gives no frame
    // instead of a wrapped length.
    EXPECT_FALSE(encodeUserBroadcast({std::string(256, 't'), "e", "", PayloadEncoding::json, ""}));
}

TEST(BinaryFrames, TruncatedOrUnknownFramesAreRejected) {
    const std::string good =
        encodeBroadcastPush({"1", "2", "realtime:t", "e", "", PayloadEncoding::json, "{}"});
    EXPECT_FALSE(decodeBroadcastPush(""));
    // The header takes 7 bytes and the two references one each, so the topic starts at offset 9
    // and just 1 of its 10 bytes is left.
    EXPECT_FALSE(decodeBroadcastPush(good.substr(0, 10))); // cut inside the topic
    std::string wrongKind = good;
    // 4 is a valid kind, that of a user broadcast, but not one this decoder takes.
    wrongKind[0] = '\x04';
    EXPECT_FALSE(decodeBroadcastPush(wrongKind));
    std::string wrongEncoding = good;
    wrongEncoding[6] = '\x07';
    EXPECT_FALSE(decodeBroadcastPush(wrongEncoding));
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The limit is 32 open brackets. This check is not a syntax check: stray closers pass, and 40
    // unclosed braces fail on depth alone.
    const std::pair<std::string, bool> cases[] = {
        {nested(32), true},
        {nested(33), false},
        {R"({"a":{"b":[1,{"c":[]}]}})", true},
        {R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true}, // brackets in a string
        {R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true},         // after an escaped quote
        {"]]]]" + nested(32), true},                                      // stray closers
        {std::string(40, '{'), false},                                    // unclosed
    };
    for (const auto& [text, within] : cases)
        EXPECT_EQ(withinJsonDepth(text), within) << text;
    EXPECT_FALSE(decodeTextFrame(R"({"topic":"t","event":"e","payload":)" + nested(40) + "}",
                                 ProtocolVersion::v1));
    // The frame's own brace counts as a level, so 31 brackets in the payload reach exactly 32.
    EXPECT_TRUE(decodeTextFrame(R"({"topic":"t","event":"e","payload":)" + nested(31) + "}",
                                ProtocolVersion::v1));
}

TEST(JsonNumbers, OnlyNumbersPastADoubleBecomeNull) {
    // An empty optional means nothing had to change, so the caller can keep its text. A double
    // ends near 1.8e308: 1e400 and 400 nines are past it, while 2^64 overflows a 64-bit integer
    // but still fits a double.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"a":1e400})", R"({"a":null})"},
        {R"([-1E+400,2,"1e400"])", R"([null,2,"1e400"])"}, // text stays text
        {"[" + std::string(400, '9') + "]", "[null]"},
        {R"({"a":"\"1e400","b":1e-400})", std::nullopt}, // underflow is just 0
        {R"({"a":1.5e300,"b":18446744073709551616})", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(withOverflowingNumbersAsNull(text), expected) << text;
}
