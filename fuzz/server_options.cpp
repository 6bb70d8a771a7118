// SPDX-License-Identifier: MIT
// The server's command line: arguments separated by NUL bytes. Whatever starts must be within
// the bounds the options promise, so nothing wraps around or disables a limit.
#include "core/options.h"
#include "fuzz_check.h"

#include <string>

using namespace thrumlet::server;
using thrumlet::fuzz::expect;

// Cuts the input into arguments, parses them and checks the result by its action. A failed parse
// must carry an error text, a run must give options that satisfy the checks at the end, and other
// actions end the input there. A broken check aborts through expect, which the fuzzer reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    // Empty pieces are kept: "a", NUL, NUL, "b" makes three arguments, and an empty input makes
    // one empty argument.
    for (const std::string_view argument :
         thrumlet::fuzz::split(thrumlet::fuzz::bytesOf(data, size), '\0'))
        arguments.emplace_back(argument);
    // Answers from a fixed value instead of the real environment, so one input gives the parser
    // the same variables on any machine.
    const auto environment = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "HOME")
            return "/home/fuzz";
        return std::nullopt;
    };
    const ParsedCommandLine parsed = parseCommandLine(arguments, environment);
    if (parsed.action == ParsedCommandLine::Action::fail) {
        expect(!parsed.error.empty(), "a refusal says why");
        return 0;
    }
    if (parsed.action != ParsedCommandLine::Action::run)
        return 0;
    const ServerOptions& options = parsed.options;
    expect(!options.listenHost.empty() && !options.key.empty() && !options.dataDirectory.empty(),
           "texts a server needs are set");
    expect(options.threads >= 1 && options.storeThreads >= 1, "at least one thread of each");
    expect(options.mailbox.retention.count() > 0 && options.mailbox.maxThumpsPerCode > 0,
           "the mailbox keeps what it acknowledges");
    expect(options.idleTimeout.count() > 0, "sockets are not closed at once");
    expect(options.perAddress.connections > 0 && options.perAddress.joinsPerMinute > 0 &&
               options.perAddress.rpcPerMinute > 0 && options.perAddress.codesPerHour > 0,
           "limits admit a legitimate user");
    // Both empty or both set pass; one without the other aborts.
    expect(options.tlsCertificate.empty() == options.tlsKey.empty(),
           "a certificate comes with its key");
    expect(!options.redis || !options.database.empty(), "a cluster shares one database");
    return 0;
}
