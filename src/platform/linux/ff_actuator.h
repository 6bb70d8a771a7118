// SPDX-License-Identifier: MIT
#pragma once

#include "touch/haptics.h"

#include <memory>
#include <string>

namespace thrumlet {

// Taps on a haptic touchpad through evdev force feedback: a light and a strong click, uploaded
// once when the node is opened.
class FfActuator : public Actuator {
public:
    static constexpr std::uint16_t lightIntensityPercent = 35;
    static constexpr std::uint16_t strongIntensityPercent = 100;

    // Null when the node cannot be opened read-write, lacks the haptic effect or refuses the
    // upload.
    static std::unique_ptr<FfActuator> open(const std::string& devnode);
    ~FfActuator() override;
    FfActuator(const FfActuator&) = delete;
    FfActuator& operator=(const FfActuator&) = delete;

    bool actuate(int actuationID) override;

private:
    FfActuator(int fd, short lightEffect, short strongEffect);

    int fd_;
    short lightEffect_;
    short strongEffect_;
};

} // namespace thrumlet
