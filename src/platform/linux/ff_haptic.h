// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/input.h>

namespace thrumlet {

// Force-feedback haptic effects of touchpads (Linux 6.18 and later). Older system headers lack
// them; the effect travels in the same ff_effect union and EVIOCSFF is unchanged.
constexpr std::uint16_t ffHaptic = 0x4f;
#ifdef FF_HAPTIC
static_assert(FF_HAPTIC == ffHaptic);
#endif

// Waveform usages of the HID haptics page. Only the click is ours to play: press and release
// belong to the pad's own button emulation.
constexpr std::uint16_t hidHapticsWaveformClick = 0x1003;

struct FfHapticEffect {
    std::uint16_t hidUsage = 0;
    std::uint16_t vendorID = 0;
    std::uint8_t vendorWaveformPage = 0;
    // The alignment gap before the intensity, named so it is always zero.
    std::uint8_t unused = 0;
    std::uint16_t intensityPercent = 0;
    std::uint16_t repeatCount = 0;
    std::uint16_t retriggerPeriodMs = 0;
};
static_assert(sizeof(FfHapticEffect) == 12);
static_assert(offsetof(FfHapticEffect, intensityPercent) == 6);
static_assert(sizeof(FfHapticEffect) <= sizeof(ff_effect::u));

// A one-shot click at the given intensity, ready for EVIOCSFF (the kernel assigns the id).
ff_effect hapticClickEffect(std::uint16_t intensityPercent);

} // namespace thrumlet
