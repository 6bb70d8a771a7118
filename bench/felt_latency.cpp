// SPDX-License-Identifier: MIT
// Click to sound: clicks the red heart of the sender's menu window on the X display, records
// the receiver's sink monitor and prints the milliseconds from each click to the first sound
// that follows it, then the median, the least and the most.
//   thrumlet-felt-latency PULSE_SOURCE ROUNDS [interval-ms]
// The onset's time is when the sound server handed its chunk to the recording: the moment it
// mixed the sound into the sink, which a speaker plays within the sink's own latency.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pulse/simple.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rate = 16000;
// 1 ms per read, so that each chunk's arrival time is that of its samples.
constexpr std::size_t chunkSamples = rate / 1000;
// Louder than any noise of a null sink (which has none), well below the thump's peak.
constexpr int loud = 1000;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The sound server's chunks as they arrive, each with the time it arrived.
class Recorder {
public:
    bool start(const char* source) {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16LE;
        format.rate = rate;
        format.channels = 1;
        pa_buffer_attr buffer{};
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        buffer.fragsize = static_cast<std::uint32_t>(chunkSamples * sizeof(std::int16_t));
        int error = 0;
        stream_ = pa_simple_new(nullptr, "thrumlet-felt-latency", PA_STREAM_RECORD, source,
                                "onsets", &format, nullptr, &buffer, &error);
        if (!stream_)
            return false;
        reader_ = std::thread([this] { read(); });
        return true;
    }
    ~Recorder() {
        stopping_ = true;
        if (reader_.joinable())
            reader_.join();
        if (stream_)
            pa_simple_free(stream_);
    }

    // The arrival time of the first chunk after `since` with a loud sample.
    std::optional<Clock::time_point> onsetAfter(Clock::time_point since) {
        std::lock_guard lock(mutex_);
        for (const Chunk& chunk : chunks_)
            if (chunk.arrived > since && chunk.loudest >= loud)
                return chunk.arrived;
        return std::nullopt;
    }
    // Whether nothing loud arrived in the last `span`.
    bool quietFor(Clock::duration span) {
        std::lock_guard lock(mutex_);
        const Clock::time_point since = Clock::now() - span;
        return std::none_of(chunks_.begin(), chunks_.end(), [&](const Chunk& chunk) {
            return chunk.arrived > since && chunk.loudest >= loud;
        });
    }

private:
    struct Chunk {
        Clock::time_point arrived;
        int loudest;
    };

    void read() {
        std::vector<std::int16_t> samples(chunkSamples);
        while (!stopping_) {
            int error = 0;
            if (pa_simple_read(stream_, samples.data(), samples.size() * sizeof(std::int16_t),
                               &error) < 0)
                return;
            const Clock::time_point arrived = Clock::now();
            int loudest = 0;
            for (const std::int16_t sample : samples)
                loudest = std::max(loudest, std::abs(int(sample)));
            std::lock_guard lock(mutex_);
            chunks_.push_back({arrived, loudest});
            // A minute is plenty for any round.
            while (chunks_.size() > 60000)
                chunks_.erase(chunks_.begin(), chunks_.begin() + 1000);
        }
    }

    pa_simple* stream_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
};

struct Point {
    int x;
    int y;
};

// The centre of the red heart in the visible top-level window titled "Thrumlet", in root
// coordinates.
std::optional<Point> heartCentre(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Point> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.width < 200)
            continue;
        char* name = nullptr;
        const bool titled =
            XFetchName(display, children[i], &name) && name && std::strcmp(name, "Thrumlet") == 0;
        if (name)
            XFree(name);
        if (!titled)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            continue;
        long sumX = 0;
        long sumY = 0;
        long red = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned r = (pixel >> 16) & 0xff;
                const unsigned g = (pixel >> 8) & 0xff;
                const unsigned b = pixel & 0xff;
                if (r > 170 && g < 110 && b < 140) {
                    sumX += x;
                    sumY += y;
                    ++red;
                }
            }
        XDestroyImage(image);
        if (red > 400) {
            Window child = 0;
            int rootX = 0;
            int rootY = 0;
            XTranslateCoordinates(display, children[i], DefaultRootWindow(display), int(sumX / red),
                                  int(sumY / red), &rootX, &rootY, &child);
            found = Point{rootX, rootY};
        }
    }
    XFree(children);
    return found;
}

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PULSE_SOURCE ROUNDS [interval-ms]\n", argv[0]);
        return 2;
    }
    const char* source = argv[1];
    const int rounds = std::atoi(argv[2]);
    // The receiver accepts ten heartbeats a minute from one code.
    const auto interval = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 6500);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    std::optional<Point> heart;
    for (int tries = 0; tries < 500 && !heart; ++tries) {
        heart = heartCentre(display);
        if (!heart)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!heart) {
        std::fprintf(stderr, "no window \"Thrumlet\" shows the heart\n");
        return 1;
    }
    Recorder recorder;
    if (!recorder.start(source)) {
        std::fprintf(stderr, "cannot record %s\n", source);
        return 1;
    }
    std::vector<double> latencies;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point due = Clock::now() + interval;
        XTestFakeMotionEvent(display, -1, heart->x, heart->y, 0);
        XSync(display, False);
        // Only clicks into silence count.
        while (!recorder.quietFor(std::chrono::milliseconds(300)))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Clock::time_point clicked = Clock::now();
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        std::optional<Clock::time_point> heard;
        while (!heard && Clock::now() - clicked < std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            heard = recorder.onsetAfter(clicked);
        }
        if (heard) {
            latencies.push_back(milliseconds(*heard - clicked));
            std::printf("round %d: %.1f ms\n", round + 1, latencies.back());
        } else {
            std::printf("round %d: nothing heard within 3 s\n", round + 1);
        }
        std::fflush(stdout);
        std::this_thread::sleep_until(due);
    }
    XCloseDisplay(display);
    if (latencies.empty())
        return 1;
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("click to sound: median %.1f ms, least %.1f, most %.1f, heard %zu of %d\n", median,
                sorted.front(), sorted.back(), n, rounds);
    return n == static_cast<std::size_t>(rounds) ? 0 : 1;
}
