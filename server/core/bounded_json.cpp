// SPDX-License-Identifier: MIT
#include "core/bounded_json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace thrumlet::server {
namespace {

// Walks the input without building anything and stops at the first level too deep, before
// the library's reader recurses any further.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit DepthCheck(std::size_t maxDepth) : maxDepth_(maxDepth) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false makes sax_parse stop and fail. Arrays and maps share one count, so with a
    // limit of 40 the 41st level still open ends the walk, whatever its kind.
    bool start_object(std::size_t) override { return ++depth_ <= maxDepth_; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return ++depth_ <= maxDepth_; }
    bool end_array() override { return leave(); }
    // Malformed input ends the walk like excess depth does, so the caller needs only one check.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool leave() {
        --depth_;
        return true;
    }
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

} // namespace

bool withinJsonDepth(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at level zero is ignored; the unsigned count would otherwise
            // wrap and refuse the next opening one.
            --depth;
        }
    }
    return true;
}

std::optional<std::string> withOverflowingNumbersAsNull(std::string_view text) {
    std::string out;
    bool replaced = false;
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString || c == '"') {
            // An escape is copied as a pair, so that its second character, perhaps a quote, cannot
            // flip inString.
            if (inString && c == '\\' && i + 1 < text.size()) {
                out.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            if (c == '"')
                inString = !inString;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out.push_back(c);
            ++i;
            continue;
        }
        // The token takes every character a number may contain. It holds at least the digit or
        // minus sign just seen, so the loop moves on each time.
        const std::size_t end = text.find_first_not_of("0123456789+-.eE", i);
        const std::string token(text.substr(i, end == std::string_view::npos ? end : end - i));
        // strtod sets errno on a range error but does not clear it on success.
        errno = 0;
        const double value = std::strtod(token.c_str(), nullptr);
        // ERANGE also reports numbers too small: 1e-400 comes out near zero, not infinite, and is
        // kept as written, while 1e400 and -1e400 become null.
        if (errno == ERANGE && std::isinf(value)) {
            out += "null";
            replaced = true;
        } else {
            out += token;
        }
        i += token.size();
    }
    if (!replaced)
        return std::nullopt;
    return out;
}

std::optional<nlohmann::json> parseBoundedJson(std::string_view text) {
    if (!withinJsonDepth(text))
        return std::nullopt;
    // Without exceptions, a syntax error comes back as a discarded value.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<nlohmann::json> parseBoundedMsgpack(std::string_view bytes) {
    if (bytes.size() > maxMsgpackBytes)
        return std::nullopt;
    // The input is read twice: this pass only measures depth, and the value is built once the
    // depth is known to be within the limit.
    DepthCheck check(maxMsgpackDepth);
    if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &check,
                                   nlohmann::json::input_format_t::msgpack, true))
        return std::nullopt;
    // The first flag refuses bytes left over after the value, the second turns errors into a
    // discarded value instead of an exception.
    auto parsed = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace thrumlet::server
