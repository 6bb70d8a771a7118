// SPDX-License-Identifier: MIT
#include "core/join_page.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

using namespace thrumlet::server;

namespace {

// Follows an invitation link through the server: joinPathCode turns the request path into a code
// or nothing, and joinPage turns that code, the settings and the request's host into an answer. A
// missing code or an unacceptable host yields a 404 in place of the page, and both kinds of answer
// carry the same protective headers. Bodies are searched for fragments, so unrelated wording can
// change freely.
const JoinPageSettings settings{"", "pk.a-b_c", "https://get.example.org/download"};

std::string base64Sha256(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // The 32 digest bytes become 44 base64 characters and a closing NUL, which fit here and let
    // the result be read as a C string.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(encoded);
}

// Names are compared with their case, and an absent header gives an empty string, which then fails
// the comparison with the expected value.
std::string header(const HttpAnswer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name)
            return value;
    return {};
}

} // namespace

TEST(JoinPage, TakesCodesOfLettersAndDigitsOnly) {
    // Length is counted in characters after decoding, from 6 to 64: ÉTÉ2026 is 7 characters in 9
    // bytes. Broken escapes and incomplete UTF-8 are refused, as are decoded slashes, quotes and
    // angle brackets. The expected literal is split because "\x892026" would be read as one long
    // hex escape.
    const struct {
        std::string path;
        std::optional<std::string> code;
    } cases[] = {
        {"/join/K7PQ2M", "K7PQ2M"},
        {"/join/k7pq2m", "k7pq2m"},
        {"/join/%C3%89T%C3%892026", "\xC3\x89T\xC3\x89"
                                    "2026"},
        {"/join/" + std::string(64, 'A'), std::string(64, 'A')},
        {"/join/" + std::string(65, 'A'), std::nullopt},
        {"/join/K7PQ2", std::nullopt},
        {"/join/", std::nullopt},
        {"/join/K7PQ2M/", std::nullopt},
        {"/join/K7PQ2M%2F..", std::nullopt},
        {"/join/%3Cscript%3E1", std::nullopt},
        {"/join/K7PQ2M%22", std::nullopt},
        {"/join/K7PQ2M%", std::nullopt},
        {"/join/K7PQ2M%zz", std::nullopt},
        {"/join/K7PQ2%C3", std::nullopt},
        {"/join/K7PQ2%80M", std::nullopt},
        {"/joinK7PQ2M", std::nullopt},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(joinPathCode(path), code) << path;
}

TEST(JoinPage, OpensTheAppOnTheServerItCameTo) {
    const HttpAnswer page = joinPage("K7PQ2M", settings, "meet.example.org:8443", true);
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("You're invited to Thrumlet"), std::string::npos);
    EXPECT_NE(page.body.find("<strong>K7PQ2M</strong>"), std::string::npos);
    // The & of the link is escaped inside the attribute.
    EXPECT_NE(page.body.find("href=\"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fmeet.example.org"
                             "%3A8443&amp;key=pk.a-b_c\">Open in Thrumlet</a>"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("href=\"https://get.example.org/download\""), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_EQ(page.body.find("/app/"), std::string::npos);

    JoinPageSettings withPhone = settings;
    withPhone.phoneApp = true;
    // The code follows the #, a part of the address that browsers do not send with the request.
    EXPECT_NE(
        joinPage("K7PQ2M", withPhone, "meet.example.org", true)
            .body.find(
                "<a href=\"https://meet.example.org/app/#code=K7PQ2M\">Use it on this phone</a>"),
        std::string::npos);
    // A code beyond ASCII reaches the page in the fragment as UTF-8, percent-encoded.
    EXPECT_NE(joinPage("ÅSA123", withPhone, "meet.example.org", true)
                  .body.find("/app/#code=%C3%85SA123\">"),
              std::string::npos);

    JoinPageSettings behindProxy = settings;
    behindProxy.publicUrl = "https://thrumlet.example.org/backend";
    // A configured public URL, path included, wins over the host the request arrived with.
    const HttpAnswer proxied = joinPage("K7PQ2M", behindProxy, "10.0.0.5:54321", false);
    EXPECT_NE(proxied.body.find("backend=https%3A%2F%2Fthrumlet.example.org%2Fbackend&amp;"),
              std::string::npos);
}

TEST(JoinPage, BothAnswersAllowNoScriptAndNothingFromElsewhere) {
    const std::string policy(joinPagePolicy());
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(policy.rfind("default-src 'none'; ", 0), 0u) << policy;
    // The hash is computed afresh from the style text. If the two drift apart, browsers refuse to
    // apply the inline style.
    EXPECT_NE(policy.find("'sha256-" + base64Sha256(joinPageStyle()) + "'"), std::string::npos)
        << "the style's hash is the one the policy names";
    for (const HttpAnswer& answer : {joinPage("K7PQ2M", settings, "127.0.0.1:1", false),
                                     joinPage(std::nullopt, settings, "127.0.0.1:1", false)}) {
        EXPECT_EQ(header(answer, "Content-Security-Policy"), policy);
        EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    }
}

TEST(JoinPage, AHostileHostOrAMissingCodeGetsThePlain404) {
    for (const std::string_view host :
         {std::string_view(""), std::string_view("a\"><script>x</script>"),
          std::string_view("a.org/evil"), std::string_view("a.org:80x"),
          std::string_view("user@a.org")}) {
        // The code is valid, so the host alone causes the 404, and neither of them may be echoed
        // in the body.
        const HttpAnswer page = joinPage("K7PQ2M", settings, host, true);
        EXPECT_EQ(page.status, 404u) << host;
        EXPECT_EQ(page.body.find("K7PQ2M"), std::string::npos) << host;
        EXPECT_EQ(page.body.find("script"), std::string::npos) << host;
    }
    EXPECT_EQ(joinPage(std::nullopt, settings, "a.org", true).status, 404u);
    // An IPv6 host in brackets with a port is accepted.
    EXPECT_EQ(joinPage("K7PQ2M", settings, "[::1]:8443", true).status, 200u);
}
