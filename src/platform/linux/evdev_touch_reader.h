// SPDX-License-Identifier: MIT
#pragma once

#include "touch/evdev_frame_assembler.h"
#include "touch/haptics.h"
#include "touch/touch_input.h"

#include <memory>
#include <string>
#include <thread>

struct libevdev;

namespace thrumlet {

// Reads a touchpad's event node on a thread of its own and hands every contact frame to a
// TouchInput. The device is shared with the desktop, never grabbed.
class EvdevTouchReader : public TouchMonitor {
public:
    // Null, with the reason in `whyNot`, when the node cannot be read as a touchpad.
    static std::unique_ptr<EvdevTouchReader>
    start(const std::string& devnode, std::shared_ptr<TouchInput> input, std::string& whyNot);
    ~EvdevTouchReader() override;
    EvdevTouchReader(const EvdevTouchReader&) = delete;
    EvdevTouchReader& operator=(const EvdevTouchReader&) = delete;

private:
    EvdevTouchReader(int fd, int wakeFd, libevdev* device, std::shared_ptr<TouchInput> input);
    void run();
    // False once the device is gone.
    bool readAvailable();
    void resync();
    void deliver(const ContactFrame& frame);

    int fd_;
    int wakeFd_;
    libevdev* device_;
    std::shared_ptr<TouchInput> input_;
    EvdevFrameAssembler assembler_;
    std::thread thread_;
};

// Slot count and position ranges as the device announces them.
TouchpadGeometry touchpadGeometry(const libevdev* device);
// The device's contact state as libevdev knows it.
TouchpadState touchpadState(const libevdev* device, int slotCount);

} // namespace thrumlet
