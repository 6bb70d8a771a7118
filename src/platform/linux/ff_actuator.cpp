// SPDX-License-Identifier: MIT
#include "platform/linux/ff_actuator.h"

#include "platform/linux/ff_haptic.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace thrumlet {
namespace {

// Plays two strengths of click on a touchpad through the kernel's force-feedback interface.
// Opening checks the node for the haptic effect, uploads both clicks and keeps the ids the kernel
// gave them, so that a tap later costs only one small write. The fd stays open for the life of the
// object because the effects go when it closes.
constexpr std::size_t bitsPerLong = sizeof(unsigned long) * CHAR_BIT;

bool offersHaptic(int fd) {
    std::array<unsigned long, FF_CNT / bitsPerLong + 1> bits{};
    if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof(bits)), bits.data()) < 0)
        return false;
    // ffHaptic is 0x4f, or 79, so with 64-bit longs this reads bit 15 of word 1.
    return (bits[ffHaptic / bitsPerLong] >> (ffHaptic % bitsPerLong)) & 1ul;
}

std::optional<short> upload(int fd, std::uint16_t intensityPercent) {
    ff_effect effect = hapticClickEffect(intensityPercent);
    // The effect goes in with id -1, which asks for a new one, and the kernel writes the id it
    // chose back into the struct.
    if (ioctl(fd, EVIOCSFF, &effect) < 0)
        return std::nullopt;
    return effect.id;
}

} // namespace

ff_effect hapticClickEffect(std::uint16_t intensityPercent) {
    ff_effect effect;
    // Clears the union as well, since the haptic data copied in below fills only its first 12
    // bytes.
    std::memset(&effect, 0, sizeof(effect));
    effect.type = ffHaptic;
    effect.id = -1;
    FfHapticEffect haptic;
    haptic.hidUsage = hidHapticsWaveformClick;
    haptic.intensityPercent = intensityPercent;
    std::memcpy(&effect.u, &haptic, sizeof(haptic));
    return effect;
}

std::unique_ptr<FfActuator> FfActuator::open(const std::string& devnode) {
    const int fd = ::open(devnode.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    if (offersHaptic(fd)) {
        const auto light = upload(fd, lightIntensityPercent);
        const auto strong = upload(fd, strongIntensityPercent);
        if (light && strong)
            return std::unique_ptr<FfActuator>(new FfActuator(fd, *light, *strong));
    }
    // Closing the node also removes any effect uploaded through it.
    ::close(fd);
    return nullptr;
}

FfActuator::FfActuator(int fd, short lightEffect, short strongEffect)
    : fd_(fd), lightEffect_(lightEffect), strongEffect_(strongEffect) {}

FfActuator::~FfActuator() {
    ::close(fd_);
}

bool FfActuator::actuate(int actuationID) {
    short effect = 0;
    if (actuationID == strongTap)
        effect = strongEffect_;
    else if (actuationID == lightTap)
        effect = lightEffect_;
    else
        return false;
    input_event play{};
    play.type = EV_FF;
    play.code = static_cast<unsigned short>(effect);
    // For EV_FF the code names the uploaded effect and the value is how many times to play it.
    play.value = 1;
    ssize_t written = 0;
    do {
        written = ::write(fd_, &play, sizeof(play));
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(sizeof(play));
}

} // namespace thrumlet
