// SPDX-License-Identifier: MIT
#include "platform/linux/heartbeat_sound.h"
#include "platform/linux/pulse_server_watch.h"
#include "scripted_backend.h"
#include "sound_recording.h"
#include "test_services.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;

namespace {

// A PulseAudio of the test's own, to stop and start again.
class PrivateSoundServer {
public:
    // The runtime folder is open to its owner alone, as the XDG rules demand of XDG_RUNTIME_DIR.
    // The address is worked out here, before any server runs, so that a client can be pointed at
    // it first and find the server later.
    PrivateSoundServer() {
        QDir(dir_.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(dir_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        // PulseAudio puts its native socket at pulse/native below the runtime folder, and start()
        // passes that same folder to the process.
        address_ = "unix:" + dir_.filePath(QStringLiteral("runtime/pulse/native")).toUtf8();
    }
    // Stopping here, before the members are destroyed, ends the server while its temporary folder
    // still exists.
    ~PrivateSoundServer() { stop(); }

    const QByteArray& address() const { return address_; }

    // True means that the process was launched, not that its socket accepts clients yet, so
    // callers still wait for the connection. It can be called again after stop() and serves the
    // same address as before.
    bool start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           dir_.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir_.filePath(QStringLiteral("config")));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the default configuration is skipped, so only the two modules named here are
        // loaded. Without daemonizing the server stays a child of this process, which lets stop()
        // end it, and the idle time of -1 keeps it running while no client is connected.
        process_.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--load=module-native-protocol-unix"),
                        QStringLiteral("--load=module-null-sink sink_name=private")});
        return process_.waitForStarted(5000);
    }
    void stop() {
        // Nothing to do if the server never started or was stopped before, which is the case when
        // the destructor follows an explicit stop().
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(5000);
    }
    // The channels are merged, so this also holds what the server wrote to standard error.
    QByteArray output() { return process_.readAll(); }

private:
    QTemporaryDir dir_;
    QByteArray address_;
    QProcess process_;
};

// The PulseAudio client library takes its server from this variable, so it has to be set before
// the object under test is created. It stays set for the whole process, which is why each test
// that uses sound sets its own address first.
void useSoundServer(const QByteArray& address) {
    qputenv("PULSE_SERVER", address);
}

} // namespace

TEST(HeartbeatSound, IsShortSoftAndEndsInSilence) {
    const std::vector<std::int16_t> samples = heartbeatSamples(HeartbeatSound::sampleRate);
    ASSERT_FALSE(samples.empty());
    const double seconds = static_cast<double>(samples.size()) / HeartbeatSound::sampleRate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.2);
    // In whole numbers the peak has to lie above 3276 and below 16383.
    EXPECT_GT(peak(samples), 32767 / 10) << "audible";
    EXPECT_LT(peak(samples), 32767 / 2) << "soft";
    // No step at either end, which would click.
    EXPECT_LT(std::abs(int(samples.front())), 200);
    EXPECT_LT(std::abs(int(samples.back())), 200);
}

TEST(HeartbeatSound, RendersEachThumpAtItsSampleAndMixesOverlaps) {
    const std::vector<std::int16_t> thump{30000, -30000, 1000};
    // At 10 samples a second the onset 0.5 falls on sample 5. The first thump fills samples 0 to
    // 2, samples 3 and 4 stay silent, and the second thump ends the sound at eight samples.
    const std::vector<std::int16_t> spaced = renderThumps({0.0, 0.5}, thump, 10);
    EXPECT_EQ(spaced, (std::vector<std::int16_t>{30000, -30000, 1000, 0, 0, 30000, -30000, 1000}));
    // Overlapping thumps add up and are clipped rather than wrapped around.
    const std::vector<std::int16_t> overlapping = renderThumps({0.0, 0.1}, thump, 10);
    // The second thump starts at sample 1, so the sums are 30000, then -30000 + 30000 = 0, then
    // 1000 - 30000 = -29000, and its last sample 1000 stands alone.
    EXPECT_EQ(overlapping, (std::vector<std::int16_t>{30000, 0, -29000, 1000}));
    // With both thumps on the same sample, 60000 is cut to 32767 and -60000 to -32768, while 1000
    // + 1000 fits and stays 2000.
    EXPECT_EQ(renderThumps({0.0, 0.0}, thump, 10),
              (std::vector<std::int16_t>{32767, -32768, 2000}));
    EXPECT_TRUE(renderThumps({}, thump, 10).empty());
}

TEST(HeartbeatSound, WithoutASoundServerItSaysSoAndNeverBlocks) {
    useSoundServer("unix:/nonexistent/thrumlet-test");
    const auto begin = std::chrono::steady_clock::now();
    {
        HeartbeatSound sound;
        std::atomic<int> changes = 0;
        sound.watchAvailability([&] { ++changes; });
        // Each call asks for thumps spread over more than a second. If playThumps waited for them,
        // fifty calls would take at least 54 seconds, far beyond the two allowed below.
        for (int i = 0; i < 50; ++i)
            sound.playThumps({0.0, 0.18, 0.9, 1.08});
        EXPECT_FALSE(sound.available());
    }
    // The sound has left its scope by now, so the time taken by its destructor counts towards the
    // limit too.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

TEST(HeartbeatSound, PlaysTheThumpsWithTheirSpacingIntoTheSoundServer) {
    const QByteArray server = serviceVariable("THRUMLET_TEST_PULSE_SERVER");
    THRUMLET_NEED_SERVICE(server, "the test sound server");
    useSoundServer(server);
    HeartbeatSound sound;
    // The connection is made in the background, so the test waits until the sound reports the
    // server before it plays anything.
    ASSERT_TRUE(waitFor([&] { return sound.available(); }, 5000));
    SoundRecording recording;
    // PulseAudio names the monitor of a sink after the sink, so this records whatever is played
    // into the sink called test.
    ASSERT_TRUE(recording.start(server, QStringLiteral("test.monitor")));
    // The recording gets a moment to run before the first thump, so that the first onset is in it.
    spin(200);
    sound.playThumps({0.0, 0.18, 0.9, 1.08});
    // The last thump starts at 1.08 seconds and lasts less than 0.2, so two seconds leave room for
    // the server's latency.
    spin(2000);
    recording.stop();

    const std::vector<double> onsets = soundOnsets(recording.samples(), SoundRecording::sampleRate);
    ASSERT_EQ(onsets.size(), 4u) << ::testing::PrintToString(onsets);
    const std::vector<double> spacing{0.0, 0.18, 0.9, 1.08};
    // Onsets are measured from the first one, because the time between the start of the recording
    // and the first thump is not fixed. The first would only be compared with itself, so the loop
    // begins at 1.
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i] - onsets[0], spacing[i], 0.01) << i;
}

// The stream is kept between sounds (corked while silent); a sound after a pause must come
// out whole from its first sample, with no lead-in to hide a clipped start.
TEST(HeartbeatSound, ASoundAfterAPauseStartsWhole) {
    const QByteArray server = serviceVariable("THRUMLET_TEST_PULSE_SERVER");
    THRUMLET_NEED_SERVICE(server, "the test sound server");
    useSoundServer(server);
    HeartbeatSound sound;
    ASSERT_TRUE(waitFor([&] { return sound.available(); }, 5000));
    SoundRecording recording;
    ASSERT_TRUE(recording.start(server, QStringLiteral("test.monitor")));
    spin(200);
    sound.playThumps({0.0});
    // The single thump is over after a fraction of this second, and the rest is the pause that the
    // next sound has to follow.
    spin(1000);
    sound.playThumps({0.0, 0.3});
    spin(1000);
    recording.stop();

    const std::vector<std::int16_t> samples = recording.samples();
    const int rate = SoundRecording::sampleRate;
    const std::vector<double> onsets = soundOnsets(samples, rate);
    // One onset comes from the first call and two from the second, so indexes 1 and 2 are the
    // thumps after the pause.
    ASSERT_EQ(onsets.size(), 3u) << ::testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[2] - onsets[1], 0.3, 0.01);
    // Each thump as loud and as long as the others: nothing of the first one's start is lost.
    const auto loudSpan = [&](double onset) {
        // The window is a fifth of a second from the onset. That is longer than a thump and
        // shorter than the 0.3 seconds to the next one, so it holds exactly one thump. About 0.7
        // seconds of recording follow the last onset, which keeps the window inside the samples.
        const auto begin = static_cast<std::size_t>(onset * rate);
        const std::vector<std::int16_t> thump(samples.begin() + begin,
                                              samples.begin() + begin + rate / 5);
        // The length runs from the onset to the last sample of at least 1000 in size, so quiet
        // dips between the waves do not end it early.
        std::size_t last = 0;
        for (std::size_t i = 0; i < thump.size(); ++i)
            if (std::abs(int(thump[i])) >= 1000)
                last = i;
        return std::pair{peak(thump), static_cast<double>(last) / rate};
    };
    const auto [firstPeak, firstLength] = loudSpan(onsets[1]);
    const auto [secondPeak, secondLength] = loudSpan(onsets[2]);
    // A clipped start would lower the peak or shorten the span of the first thump after the pause,
    // while the one 0.3 seconds later follows without such a pause and serves as the measure.
    EXPECT_NEAR(firstPeak, secondPeak, secondPeak / 10);
    EXPECT_NEAR(firstLength, secondLength, 0.004);
}

TEST(PulseServerWatch, FollowsTheServerGoingAwayAndComingBack) {
    PrivateSoundServer server;
    useSoundServer(server.address());
    // Atomic because the watch counts up from its own thread while the test reads.
    std::atomic<int> changes = 0;
    PulseServerWatch watch([&] { ++changes; }, std::chrono::milliseconds(100));
    spin(200);
    EXPECT_FALSE(watch.available()) << "nothing there yet";
    // Starting out without a server is the initial state and not a change, so nothing is reported
    // for it.
    EXPECT_EQ(changes, 0);

    // The watch tells of a change on its own thread just after the flag turns, so each step
    // waits for the telling too.
    ASSERT_TRUE(server.start()) << "pulseaudio is not installed";
    ASSERT_TRUE(waitFor([&] { return watch.available() && changes >= 1; }, 10000))
        << server.output().toStdString();
    // The wait accepts one or more reports and this line exactly one, so a change that is told
    // twice fails here.
    EXPECT_EQ(changes, 1);

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !watch.available() && changes >= 2; }, 5000));
    EXPECT_EQ(changes, 2);

    // The server returns at the same address, and the same watch has to find it again without
    // being rebuilt.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return watch.available() && changes >= 3; }, 10000));
    EXPECT_EQ(changes, 3);
}
