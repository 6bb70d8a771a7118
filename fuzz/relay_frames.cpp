// SPDX-License-Identifier: MIT
// Frames from the server to a relay joined to a code, one per input line, with links that
// answer nothing. A cancelled channel fails and the relay reconnects, as on the network.
#include "fuzz_check.h"
#include "relay/relay.h"

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

struct Links {
    struct Transport final : ChannelTransport {
        explicit Transport(Links& links) : links(links) { links.open = this; }
        ~Transport() override {
            if (links.open == this)
                links.open = nullptr;
        }
        void send(const QString&) override {}
        void cancel() override { links.cancelled = true; }
        Links& links;
    };
    struct Calls final : RemoteCalls {
        void call(const QString&, const QJsonObject&, Done) override {}
    };
    struct Tick final : Timers::Repeating {};
    struct ManualTimers final : Timers {
        std::unique_ptr<Repeating> repeat(std::chrono::milliseconds,
                                          std::function<void()>) override {
            return std::make_unique<Tick>();
        }
        void after(std::chrono::milliseconds, std::function<void()> action) override {
            due.push_back(std::move(action));
        }
        std::vector<std::function<void()>> due;
    };

    RelayLinks relayLinks() {
        return {[this](const QUrl&) { return std::make_unique<Transport>(*this); },
                std::make_shared<Calls>(), timers};
    }
    // What the event loop would do next: report the failure of a cancelled channel and run
    // the timers that fall due.
    void settle() {
        if (cancelled && open && open->onFailure) {
            cancelled = false;
            open->onFailure(ConnectionProblem::unreachable);
        }
        for (auto actions = std::exchange(timers->due, {}); auto& action : actions)
            action();
    }

    Transport* open = nullptr;
    bool cancelled = false;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Links links;
    const auto relay =
        Relay::create(u"me"_s, {u"http://127.0.0.1:1"_s, u"key"_s}, links.relayLinks());
    relay->track({{u"name"_s, u"Fuzz"_s}});
    relay->connect(u"ABC123"_s);
    for (const std::string_view line :
         thrumlet::fuzz::split(thrumlet::fuzz::bytesOf(data, size), '\n')) {
        if (links.open && links.open->onText)
            links.open->onText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        links.settle();
    }
    return 0;
}
