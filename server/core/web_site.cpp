// SPDX-License-Identifier: MIT
#include "core/web_site.h"

#include "core/embedded_web_files.h"

#include <cstdint>
#include <cstdio>

namespace thrumlet::server {
namespace {

// Everything comes from the server itself; no inline script or style, no frames, no plug-ins.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; worker-src 'self'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";

constexpr std::string_view notFoundBody = "Not found\n";

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A strong validator: the same bytes give the same tag in every process.
std::string entityTag(std::string_view body) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : body) {
        // Through unsigned char, as a plain char may be signed: sign extension would then change
        // the upper bits, and the tag would differ between platforms for bytes above 0x7F.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Room for 16 hex digits and the closing zero; the quotes, which are part of the tag, are
    // added outside.
    char text[19];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return "\"" + std::string(text) + "\"";
}

std::vector<std::pair<std::string, std::string>> commonHeaders() {
    return {{"Content-Security-Policy", std::string(contentSecurityPolicy)},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cross-Origin-Resource-Policy", "same-origin"},
            {"X-Frame-Options", "DENY"}};
}

// The first path segment with its slashes: "/app/" for "/app/sw.js".
std::string_view sectionOf(std::string_view path) {
    // "/" and "/app" have no section, as no second slash ends one. The empty result makes
    // hasSection() say no.
    if (path.size() < 2 || path.front() != '/')
        return {};
    const auto slash = path.find('/', 1);
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Compares the way If-None-Match asks for: "*" matches whatever the tag is, a list matches by any
// one entry, and a weak "W/" mark is dropped before comparing. The quotes stay on both sides.
bool matchesTag(std::string_view ifNoneMatch, std::string_view tag) {
    if (ifNoneMatch == "*")
        return true;
    while (!ifNoneMatch.empty()) {
        const auto comma = ifNoneMatch.find(',');
        std::string_view candidate = ifNoneMatch.substr(0, comma);
        while (!candidate.empty() && candidate.front() == ' ')
            candidate.remove_prefix(1);
        while (!candidate.empty() && candidate.back() == ' ')
            candidate.remove_suffix(1);
        if (candidate.substr(0, 2) == "W/")
            candidate.remove_prefix(2);
        if (candidate == tag)
            return true;
        if (comma == std::string_view::npos)
            break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

std::string contentTypeFor(std::string_view path) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".webmanifest", "application/manifest+json; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The order of the table does not matter, as no extension in it is the tail of another:
    // "a.json" does not end in ".js".
    for (const auto& [extension, type] : types)
        if (endsWith(path, extension))
            return std::string(type);
    return "application/octet-stream";
}

WebSite::WebSite() {
    for (std::size_t i = 0; i < embeddedWebFileCount; ++i) {
        const EmbeddedWebFile& file = embeddedWebFiles[i];
        add(file.path, std::string(reinterpret_cast<const char*>(file.bytes), file.size));
    }
}

void WebSite::add(std::string path, std::string body) {
    // The type is worked out while path is still whole, since path is moved into the map below.
    File file{std::move(body), contentTypeFor(path), {}};
    // Hashed from file.body, because body itself has been moved from by now.
    file.etag = entityTag(file.body);
    // Replacing a page changes the string that earlier answers for it point into, so those answers
    // must be done with first.
    files_.insert_or_assign(std::move(path), std::move(file));
}

bool WebSite::hasSection(std::string_view section) const {
    // Paths that share a prefix stand together in the sorted map, and lower_bound lands on the
    // first of them, so looking at one entry is enough. An empty section would be a prefix of
    // every path and is ruled out.
    const auto next = files_.lower_bound(section);
    return !section.empty() && next != files_.end() &&
           std::string_view(next->first).substr(0, section.size()) == section;
}

std::optional<WebAnswer> WebSite::answer(std::string_view method, std::string_view path,
                                         std::string_view ifNoneMatch) const {
    // Comes before the method check, so any method is sent on. It also works below the top level:
    // "/app/icons" moves to "/app/icons/" if the table holds a path under that.
    if (!path.empty() && path.back() != '/' && hasSection(std::string(path) + "/")) {
        WebAnswer moved{301, commonHeaders(), {}, true};
        moved.headers.emplace_back("Location", std::string(path) + "/");
        return moved;
    }
    // Only the first segment decides whether the path is ours: an unknown file under "/app/" gets
    // the 404 below, while one under a section without files is left to the caller.
    const std::string_view section = sectionOf(path);
    if (!hasSection(section))
        return std::nullopt;

    WebAnswer answer{200, commonHeaders(), {}, method != "HEAD"};
    if (method != "GET" && method != "HEAD") {
        answer.status = 405;
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    // path cannot be empty here, which back() relies on: an empty one has no section and has
    // returned above.
    const std::string wanted =
        path.back() == '/' ? std::string(path) + "index.html" : std::string(path);
    const auto found = files_.find(wanted);
    if (found == files_.end()) {
        answer.status = 404;
        answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        answer.headers.emplace_back("Cache-Control", "no-store");
        answer.body = notFoundBody;
        return answer;
    }
    const File& file = found->second;
    answer.headers.emplace_back("ETag", file.etag);
    // Always asked again, so that a new server version reaches phones at once.
    answer.headers.emplace_back("Cache-Control", "no-cache");
    // Checked after ETag and Cache-Control are added, so that a 304 carries both, and before the
    // type and body, which it goes without.
    if (matchesTag(ifNoneMatch, file.etag)) {
        answer.status = 304;
        return answer;
    }
    answer.headers.emplace_back("Content-Type", file.contentType);
    answer.body = file.body;
    return answer;
}

} // namespace thrumlet::server
