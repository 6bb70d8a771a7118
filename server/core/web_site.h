// SPDX-License-Identifier: MIT
#pragma once
// The web pages the server itself serves (the phone companion, the invitation page): files
// built into the server, and generated ones added at start, all answered with the same
// strict headers. A path is served only if it is in the table, so nothing outside it can be
// reached whatever the request says.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thrumlet::server {

struct WebAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body; // points into the site, which outlives every answer
    bool sendBody = true;  // false for HEAD: the body only gives the length
};

class WebSite {
public:
    // The built-in files.
    WebSite();

    // Adds or replaces a page made at start (a configuration the page reads, for example).
    void add(std::string path, std::string body);

    // The answer for a request, or none when the path is not one of the site's: the caller
    // then answers as it does for any other unknown path.
    std::optional<WebAnswer> answer(std::string_view method, std::string_view path,
                                    std::string_view ifNoneMatch) const;

    // The sections the site serves ("/app/"): a request for one without its slash is sent on.
    bool hasSection(std::string_view section) const;

private:
    struct File {
        std::string body;
        std::string contentType;
        std::string etag;
    };
    std::map<std::string, File, std::less<>> files_;
};

// The content type of a file, from the end of its name.
std::string contentTypeFor(std::string_view path);

} // namespace thrumlet::server
