// SPDX-License-Identifier: MIT
#include "main/self_test.h"

#include "records/pattern.h"
#include "relay/console.h"
#include "relay/presence.h"
#include "relay/rate_limiter.h"
#include "touch/four_finger_double_tap.h"

#include <QJsonDocument>
#include <cmath>
#include <optional>
#include <vector>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse, or whose top level is not an object, yields an empty object instead of
// an error.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Finger count, time, and the centroid's x (y is fixed at 0.5) when there is one.
struct TouchFrame {
    int fingers;
    double time;
    std::optional<double> x;
};
using Frames = std::vector<TouchFrame>;

// Two fingers land first, four are down by 10.02 and all are up at 10.10. The second tap lands
// 0.15 s after that lift, its centroid only 0.01 away.
const Frames tapA = {{2, 10.00, 0.5}, {4, 10.02, 0.5}, {4, 10.08, 0.5}, {0, 10.10, {}}};
const Frames tapB = {{4, 10.25, 0.51}, {4, 10.30, 0.51}, {0, 10.33, {}}};

Frames joined(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Changes its own copy, so the shared taps keep their centroids for the other cases.
Frames withoutCentroids(Frames frames) {
    for (TouchFrame& frame : frames)
        frame.x.reset();
    return frames;
}

// Shifts a copy in time: tapA moved by 0.5 runs from 10.50 to 10.60.
Frames later(Frames frames, double seconds) {
    for (TouchFrame& frame : frames)
        frame.time += seconds;
    return frames;
}

// Each call starts with a fresh detector, so no case inherits touches from the one before. Frames
// are fed in list order, which has to be time order.
int doubleTaps(const Frames& frames) {
    FourFingerDoubleTap detector;
    int taps = 0;
    for (const TouchFrame& frame : frames) {
        std::optional<TouchPoint> centroid;
        if (frame.x)
            centroid = TouchPoint{*frame.x, 0.5};
        if (detector.frame(frame.fingers, frame.time, centroid))
            ++taps;
    }
    return taps;
}

bool fires(const Frames& frames) {
    return doubleTaps(frames) > 0;
}

bool presenceHolds() {
    // Starting from an empty map, a full state must file the meta under its key and then its
    // phx_ref.
    const PresenceMap s0 =
        applyPresence({}, u"presence_state"_s,
                      json(R"({"A": {"metas": [{"phx_ref": "r1", "state": "active"}]}})"));
    if (!s0.value(u"A"_s).contains(u"r1"_s) ||
        s0.value(u"A"_s).value(u"r1"_s).value(u"state"_s) != u"active")
        return false;

    // One diff both adds r2 and removes r1 under the same key. Only r2 may be left, so a leave
    // must take out its own ref and not the whole key.
    const PresenceMap s1 =
        applyPresence(s0, u"presence_diff"_s,
                      json(R"({"joins": {"A": {"metas": [{"phx_ref": "r2", "state": "away"}]}},
                               "leaves": {"A": {"metas": [{"phx_ref": "r1", "state": "active"}]}}})"));
    const auto a = s1.value(u"A"_s);
    if (a.size() != 1 || !a.contains(u"r2"_s) || a.value(u"r2"_s).value(u"state"_s) != u"away")
        return false;

    // When the last ref leaves, the key itself must go; an empty entry left behind would still
    // answer contains.
    const PresenceMap s2 = applyPresence(
        s1, u"presence_diff"_s,
        json(R"({"joins": {}, "leaves": {"A": {"metas": [{"phx_ref": "r2", "state": "away"}]}}})"));
    return !s2.contains(u"A"_s);
}

bool rateLimiterHolds() {
    RateLimiter limiter;
    const double now = 1000.0;
    for (int i = 0; i < 10; ++i) {
        if (!limiter.allow(now))
            return false;
    }
    // Ten calls at the same instant use up the allowance, so the eleventh is refused; 61 seconds
    // later there is room again. The time is passed in, so nothing here waits.
    return !limiter.allow(now) && limiter.allow(now + 61);
}

bool catalogueHolds() {
    const auto heartbeat = Pattern::find(u"heartbeat"_s);
    return heartbeat && heartbeat->events.size() == 4 && !Pattern::find(u"nope"_s);
}

bool doubleTapHolds() {
    // The first two cases must fire, with and without centroids. The refused ones change one thing
    // each: the second tap slides by 0.1, stays down for 0.35 s, has five fingers, lands 0.5 s
    // after the first lift, follows a one-finger touch, or lands 0.4 away. In the last case two
    // full pairs half a second apart must count once, so a quick repeat does not send twice.
    return fires(joined({tapA, tapB})) && fires(withoutCentroids(joined({tapA, tapB}))) &&
           !fires(joined({tapA, {{4, 10.25, 0.5}, {4, 10.30, 0.6}, {0, 10.33, {}}}})) &&
           !fires(joined({tapA, {{4, 10.25, 0.5}, {0, 10.60, {}}}})) &&
           !fires(joined({tapA, {{5, 10.25, 0.5}, {0, 10.33, {}}}})) &&
           !fires(joined({tapA, {{4, 10.60, 0.5}, {0, 10.68, {}}}})) &&
           !fires(joined({tapA, {{1, 10.15, 0.5}, {0, 10.18, {}}}, tapB})) &&
           !fires(joined({tapA, {{4, 10.25, 0.9}, {0, 10.33, {}}}})) &&
           doubleTaps(joined({tapA, tapB, later(tapA, 0.5), later(tapB, 0.5)})) == 1;
}

bool rhythmHolds() {
    // The last event has strength 0 and still has to survive the round trip; the code for all
    // three must fit in 32 characters.
    const auto rhythm = Pattern::rhythm({{0.0, 1.0}, {0.35, 0.5}, {3.99, 0.0}});
    if (!rhythm || rhythm->id.size() > 32)
        return false;
    const auto decoded = Pattern::find(rhythm->id);
    // The time may come back slightly rounded, within 0.01 s, but full strength must return
    // exactly.
    if (!decoded || decoded->events.size() != 3 || std::abs(decoded->events[1].t - 0.35) >= 0.01 ||
        decoded->events[0].strength != 1.0)
        return false;
    // Eleven events are one case that must be refused outright, not cut short.
    if (Pattern::rhythm(std::vector<PatternEvent>(11, PatternEvent{0.0, 1.0})))
        return false;
    // A bare prefix or a malformed body must give no pattern at all, not a partial one.
    for (const QString& id : {u"r:"_s, u"r:zz9"_s, u"r:0a"_s, u"r:0ax"_s}) {
        if (Pattern::find(id))
            return false;
    }
    return true;
}

} // namespace

bool selfTest() {
    // Stops at the first failed check. The checks share no changing state, so their order does not
    // matter.
    if (!presenceHolds() || !rateLimiterHolds() || !catalogueHolds() || !doubleTapHolds() ||
        !rhythmHolds())
        return false;
    printLine(u"selftest ok"_s);
    return true;
}

} // namespace thrumlet
