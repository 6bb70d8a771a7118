// SPDX-License-Identifier: MIT
#include "core/join_page.h"

#include "core/url_parts.h"
#include "wire_limits.h"

namespace thrumlet::server {
namespace {

// Serves the invitation page: joinPathCode takes the pairing code out of a request path, and
// joinPage turns it, or its absence, into a full HTML answer. In a link the code is
// percent-encoded for the URL and then HTML-escaped for the attribute; as visible text it is only
// escaped. Both the invitation and the 404 go through page, which adds the headers, among them the
// policy naming the hash of the one style block. Nothing is kept between calls but constants and
// the policy text.
constexpr std::string_view joinPrefix = "/join/";

// One style block, allowed by its hash: the page has no other style and no script at all.
constexpr std::string_view style =
    "body{margin:0;font:16px/1.5 system-ui,sans-serif;color:#222;background:#fff6f8}"
    "main{max-width:30em;margin:3em auto;padding:0 1.2em}"
    "h1{font-size:1.6em;margin:0 0 .6em}"
    ".code{font-size:1.1em}"
    ".code strong{font-family:ui-monospace,monospace;font-size:1.4em;letter-spacing:.12em}"
    ".open{display:inline-block;margin:.6em 0;padding:.7em "
    "1.6em;border-radius:2em;background:linear-gradient(90deg,#ff6b8b,#e0245e);color:#fff;font-"
    "weight:600;text-decoration:none}"
    ".small{color:#666;font-size:.9em}"
    "@media (prefers-color-scheme:dark){body{color:#eee;background:#1d1a1c}"
    ".small{color:#aaa}"
    "}";
// SHA-256 of `style`, base64; the tests check that the two agree.
constexpr std::string_view styleHash = "sha256-pUDg3RsJ10IKVE6g8JypB6pvS5ZTd+F70YlKc/BLYNA=";

// Fits text and quoted attribute values alike, since both quote characters are replaced too. Each
// input character is handled once, so the & of a new entity is not escaped again.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The unreserved set of RFC 3986, written as plain ranges so that no locale changes it.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Made unsigned first, or a byte above 0x7F could be negative and index outside digits.
        // 0xC3 becomes %C3: the high half is 12, the digit C, and the low half 3.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0f];
        }
    }
    return out;
}

// Code points of well-formed UTF-8, or nothing.
std::optional<int> codePoints(std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length of the sequence; a continuation byte in
        // this place gives 0. "é" is C3 A9, so it has length 2 and counts as one.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xe  ? 3
                                   : (lead >> 3) == 0x1e ? 4
                                                         : 0;
        // The end is checked before the continuation bytes are read, so a sequence cut short is
        // refused and not read past the end.
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return std::nullopt;
        i += length;
    }
    return count;
}

// What the Host header may hold: a name or address and a port, nothing that could break out
// of a URL.
bool usableHost(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    const auto split = splitHostAndPort(host);
    if (!split || split->host.empty())
        return false;
    // Colons and brackets are let through for the port and for IPv6 literals such as
    // [2001:db8::1]:8080.
    for (const char c : host)
        if (!isUnreserved(static_cast<unsigned char>(c)) && c != ':' && c != '[' && c != ']')
            return false;
    if (split->port)
        for (const char c : *split->port)
            if (c < '0' || c > '9')
                return false;
    return true;
}

// Title and body go in as they are, so callers must escape whatever is not fixed markup.
HttpAnswer page(unsigned status, std::string title, std::string body) {
    HttpAnswer answer{status, {}};
    answer.contentType = "text/html; charset=utf-8";
    answer.headers = {{"Content-Security-Policy", std::string(joinPagePolicy())},
                      {"X-Content-Type-Options", "nosniff"},
                      {"Referrer-Policy", "no-referrer"},
                      {"Cache-Control", "no-store"}};
    // The hash in the policy covers exactly the bytes between the style tags; even an added line
    // break there would make browsers ignore the style.
    answer.body = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                  "<title>" +
                  title + "</title>\n<style>" + std::string(style) +
                  "</style>\n</head>\n<body>\n<main>\n" + body + "</main>\n</body>\n</html>\n";
    return answer;
}

} // namespace

std::string_view joinPageStyle() {
    return style;
}

std::string_view joinPagePolicy() {
    // Static because the returned view points into it; it is built once, on the first call.
    static const std::string policy = "default-src 'none'; style-src '" + std::string(styleHash) +
                                      "'; base-uri 'none'; form-action 'none'; "
                                      "frame-ancestors 'none'";
    return policy;
}

std::optional<std::string> joinPathCode(std::string_view path) {
    if (path.substr(0, joinPrefix.size()) != joinPrefix)
        return std::nullopt;
    const std::string_view encoded = path.substr(joinPrefix.size());
    // Percent-encoded, the longest code takes at most this much.
    if (encoded.size() > std::size_t(maximumCodeLength) * 12)
        return std::nullopt;
    std::string code;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4B" gives 4 * 16 + 11 = 75, which is 'K',
            // while a trailing "%4" is refused.
            const int high = i + 2 < encoded.size() ? hexDigitValue(encoded[i + 1]) : -1;
            const int low = i + 2 < encoded.size() ? hexDigitValue(encoded[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Tested after decoding, so %2F is refused just as a plain slash is. Bytes from 0x80 up
        // pass here and are left to the UTF-8 check below.
        const bool asciiAlnum = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9');
        if (byte < 0x80 && !asciiAlnum)
            return std::nullopt;
        code += c;
    }
    // Length is counted in code points, not bytes, so "é" counts as one toward the limits.
    const std::optional<int> length = codePoints(code);
    if (!length || *length < minimumCodeLength || *length > maximumCodeLength)
        return std::nullopt;
    return code;
}

HttpAnswer joinPage(const std::optional<std::string>& code, const JoinPageSettings& settings,
                    std::string_view host, bool tls) {
    // The Host header matters only without a configured public URL, as it then becomes the base of
    // the links.
    if (!code || (settings.publicUrl.empty() && !usableHost(host)))
        return page(404, "Not found",
                    "<h1>Not found</h1>\n<p>There is no invitation at this address.</p>\n");
    const std::string base = settings.publicUrl.empty()
                                 ? std::string(tls ? "https://" : "http://") + std::string(host)
                                 : settings.publicUrl;
    // Each value is percent-encoded on its own, so that an & or = inside the base or the key
    // cannot split the query.
    const std::string appLink = "thrumlet://join/" + percentEncoded(*code) +
                                "?backend=" + percentEncoded(base) +
                                "&key=" + percentEncoded(settings.key);
    std::string body =
        "<h1>You're invited to Thrumlet</h1>\n"
        "<p>Someone would like to pair with you, so that you feel each other's heartbeat "
        "from a distance.</p>\n"
        "<p class=\"code\">Code <strong>" +
        htmlEscaped(*code) +
        "</strong></p>\n"
        "<p><a class=\"open\" href=\"" +
        htmlEscaped(appLink) +
        "\">Open in Thrumlet</a></p>\n"
        "<p>Don't have Thrumlet yet? <a href=\"" +
        htmlEscaped(settings.downloadUrl) +
        "\">Get it free</a>, then come back to this page and press \"Open in Thrumlet\", or "
        "paste this page's address into \"Their code\" in the app.</p>\n";
    // The code goes in the fragment, which the browser keeps to itself: the page joins it
    // without typing and no request or log line carries it.
    if (settings.phoneApp)
        body += "<p class=\"small\">On a phone? <a href=\"" +
                htmlEscaped(base + "/app/#code=" + percentEncoded(*code)) +
                "\">Use it on this phone</a></p>\n";
    return page(200, "You're invited to Thrumlet", std::move(body));
}

} // namespace thrumlet::server
