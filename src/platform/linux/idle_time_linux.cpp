// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

namespace thrumlet {

namespace {

// Answers idle questions through the last source that proved it could answer. A question goes to
// the kept source first; once that gives nothing, it is dropped and the list is searched again
// from the top, with searches spaced by the retry interval. The other two calls only forward to
// the kept source, so a question has to find one before they have any effect.
class FirstAnsweringIdleTime final : public IdleTime {
public:
    FirstAnsweringIdleTime(std::vector<IdleTimeSource> sources, std::chrono::milliseconds retry,
                           SteadyClock clock)
        : sources_(std::move(sources)), retry_(retry), clock_(std::move(clock)) {}

    std::optional<double> secondsSinceLastInput() override {
        if (chosen_) {
            if (const std::optional<double> seconds = chosen_->secondsSinceLastInput())
                return seconds;
            // Gone (the desktop restarted its service, say): look again like at the start.
            chosen_.reset();
        }
        const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
        // Measured from the last search, not from the loss of a source: with 10 s, a search at 0 s
        // holds back one at 4 s, while one at exactly 10 s goes ahead.
        if (lastSearch_ && now - *lastSearch_ < retry_)
            return std::nullopt;
        lastSearch_ = now;
        for (const IdleTimeSource& source : sources_) {
            std::unique_ptr<IdleTime> idle = source();
            if (!idle)
                continue;
            // A source that exists but cannot answer yet is destroyed at the end of this turn and
            // made anew at the next search.
            if (const std::optional<double> seconds = idle->secondsSinceLastInput()) {
                chosen_ = std::move(idle);
                return seconds;
            }
        }
        return std::nullopt;
    }

    bool reportsInput() override { return chosen_ && chosen_->reportsInput(); }
    // Without a kept source the callback is dropped, not stored. A watch is not carried over to
    // the next source either.
    void watchNextInput(std::function<void()> input) override {
        if (chosen_)
            chosen_->watchNextInput(std::move(input));
    }

private:
    std::vector<IdleTimeSource> sources_;
    std::chrono::milliseconds retry_;
    SteadyClock clock_;
    std::unique_ptr<IdleTime> chosen_;
    std::optional<std::chrono::steady_clock::time_point> lastSearch_;
};

} // namespace

std::unique_ptr<IdleTime> firstAnsweringIdleTime(std::vector<IdleTimeSource> sources,
                                                 std::chrono::milliseconds retry,
                                                 SteadyClock clock) {
    return std::make_unique<FirstAnsweringIdleTime>(std::move(sources), retry, std::move(clock));
}

std::unique_ptr<IdleTime> linuxIdleTime(std::chrono::milliseconds retry) {
    std::unique_ptr<IdleTime> idle =
        firstAnsweringIdleTime({mutterIdleTime, screenSaverIdleTime, x11IdleTime}, retry);
    // The first question picks the source now rather than at the first presence update.
    idle->secondsSinceLastInput();
    return idle;
}

} // namespace thrumlet
