// SPDX-License-Identifier: MIT
#include "core/web_site.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

namespace {

// Checks the answers of the site under /app/: status, headers, body and revalidation. Each test
// builds its own WebSite and asks answer with a method, a path and the entity tags the client
// holds. An empty optional means that the path is not the site's, so tests look at that before the
// status or the headers. Pages given to add are then served like the built-in ones.
std::string header(const WebAnswer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name)
            return value;
    // A missing header reads as empty text, so callers cannot tell it from one with an empty
    // value.
    return {};
}

} // namespace

TEST(WebSite, AnswersEachKindOfRequest) {
    const WebSite site;
    struct Case {
        const char* method;
        const char* path;
        unsigned status;
        const char* contentType;
    };
    // A path inside the section that names no file gets 404, with dot segments plain or
    // percent-encoded, while a method other than GET or HEAD gets 405 even on a file that exists.
    const Case cases[] = {
        {"GET", "/app/", 200, "text/html; charset=utf-8"},
        {"GET", "/app/index.html", 200, "text/html; charset=utf-8"},
        {"GET", "/app/app.js", 200, "text/javascript; charset=utf-8"},
        {"GET", "/app/sw.js", 200, "text/javascript; charset=utf-8"},
        {"GET", "/app/manifest.webmanifest", 200, "application/manifest+json; charset=utf-8"},
        {"GET", "/app/icon-192.png", 200, "image/png"},
        {"HEAD", "/app/", 200, "text/html; charset=utf-8"},
        {"GET", "/app/missing.js", 404, "text/plain; charset=utf-8"},
        {"GET", "/app/../server/main.cpp", 404, "text/plain; charset=utf-8"},
        {"GET", "/app/%2e%2e/", 404, "text/plain; charset=utf-8"},
        {"POST", "/app/", 405, ""},
        {"DELETE", "/app/app.js", 405, ""},
        {"GET", "/app", 301, ""},
    };
    for (const Case& c : cases) {
        const auto answer = site.answer(c.method, c.path, {});
        ASSERT_TRUE(answer) << c.method << " " << c.path;
        EXPECT_EQ(answer->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(header(*answer, "Content-Type"), c.contentType) << c.path;
        // Every answer of the site carries the strict policy, errors included.
        EXPECT_NE(header(*answer, "Content-Security-Policy").find("script-src 'self'"),
                  std::string::npos)
            << c.path;
        EXPECT_EQ(header(*answer, "X-Content-Type-Options"), "nosniff") << c.path;
        EXPECT_EQ(header(*answer, "Content-Security-Policy").find("unsafe"), std::string::npos);
    }
    // Both requests are rows of the table above, whose ASSERT_TRUE ends the test on an empty
    // optional, so they can be dereferenced here.
    EXPECT_EQ(header(*site.answer("GET", "/app", {}), "Location"), "/app/");
    EXPECT_EQ(header(*site.answer("POST", "/app/", {}), "Allow"), "GET, HEAD");
}

// The section matches as a whole path segment: /apps/ and /ap merely resemble it, and app/ lacks
// the leading slash.
TEST(WebSite, LeavesOtherPathsToTheServer) {
    const WebSite site;
    for (const char* path :
         {"/", "/rest/v1/rpc/has_push", "/realtime/v1/websocket", "/apps/", "/ap", "", "app/"})
        EXPECT_FALSE(site.answer("GET", path, {})) << path;
}

TEST(WebSite, HeadGivesTheLengthWithoutTheBody) {
    const WebSite site;
    const auto get = site.answer("GET", "/app/", {});
    const auto head = site.answer("HEAD", "/app/", {});
    ASSERT_TRUE(get && head);
    EXPECT_TRUE(get->sendBody);
    EXPECT_FALSE(head->sendBody);
    // HEAD keeps the full body in the answer so that its length can be announced; sendBody is what
    // holds the bytes back.
    EXPECT_EQ(head->body.size(), get->body.size());
    EXPECT_NE(get->body.find("<title>Thrumlet</title>"), std::string::npos);
}

TEST(WebSite, RevalidatesWithTheEntityTag) {
    const WebSite site;
    const auto first = site.answer("GET", "/app/app.css", {});
    ASSERT_TRUE(first);
    const std::string tag = header(*first, "ETag");
    // Since header gives empty text for a missing tag, this also proves that there is one before
    // it is sent back below.
    ASSERT_EQ(tag.size(), 18u);
    // no-cache lets a browser store the file but makes it ask again before each use, which is what
    // the 304 answers serve.
    EXPECT_EQ(header(*first, "Cache-Control"), "no-cache");
    EXPECT_EQ(site.answer("GET", "/app/app.css", tag)->status, 304);
    // The tag may stand anywhere in a list, and the weak mark W/ does not prevent a match.
    EXPECT_EQ(site.answer("GET", "/app/app.css", "\"other\", W/" + tag)->status, 304);
    EXPECT_EQ(site.answer("GET", "/app/app.css", "\"other\"")->status, 200);
    EXPECT_TRUE(site.answer("GET", "/app/app.css", tag)->body.empty());
    // Another file's tag does not match.
    EXPECT_EQ(site.answer("GET", "/app/app.js", tag)->status, 200);
}

TEST(WebSite, ServesPagesAddedAtStart) {
    WebSite site;
    site.add("/app/config.json", R"({"key":"k"})");
    const auto answer = site.answer("GET", "/app/config.json", {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"key":"k"})");
    EXPECT_EQ(header(*answer, "Content-Type"), "application/json; charset=utf-8");
    // A new section of its own.
    site.add("/extra/index.html", "<p>hi</p>");
    // Adding index.html is enough to make its directory a section: /extra/ serves the page and
    // /extra redirects to it.
    EXPECT_EQ(site.answer("GET", "/extra/", {})->status, 200);
    EXPECT_EQ(site.answer("GET", "/extra", {})->status, 301);
}
