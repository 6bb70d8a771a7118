// SPDX-License-Identifier: MIT
#include "platform/linux/evdev_touch_reader.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace thrumlet {
namespace {

// Reads touch events from a device node through libevdev and passes them on as contact frames. The
// start function opens the node and an event fd for waking; the constructor then starts a thread
// that polls both, drains the events into the assembler and delivers the frames that come out.
// When events were lost, resync builds the frame from libevdev's own state instead. The destructor
// wakes the thread and joins it before it frees what the thread uses.
constexpr std::array<unsigned, 5> toolKeys{BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP,
                                           BTN_TOOL_QUADTAP, BTN_TOOL_QUINTTAP};

AxisRange axisRange(const libevdev* device, unsigned axis) {
    const input_absinfo* info = libevdev_get_abs_info(device, axis);
    if (!info)
        return {};
    return {info->minimum, info->maximum};
}

// Event times come from the monotonic clock (set on the device), so read "now" from it too.
double monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string describe(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

TouchpadGeometry touchpadGeometry(const libevdev* device) {
    TouchpadGeometry geometry;
    // libevdev answers -1 for a device without slots, which becomes 0 here and so an empty contact
    // list.
    geometry.slotCount = std::max(0, libevdev_get_num_slots(device));
    geometry.x = axisRange(device, ABS_MT_POSITION_X);
    geometry.y = axisRange(device, ABS_MT_POSITION_Y);
    return geometry;
}

TouchpadState touchpadState(const libevdev* device, int slotCount) {
    TouchpadState state;
    state.contacts.resize(static_cast<std::size_t>(std::max(0, slotCount)));
    for (int s = 0; s < slotCount; ++s) {
        TouchSlot& slot = state.contacts[static_cast<std::size_t>(s)];
        // The tracking id is -1 while a slot holds no contact, so 0 and above mean a finger is
        // there.
        slot.active =
            libevdev_get_slot_value(device, static_cast<unsigned>(s), ABS_MT_TRACKING_ID) >= 0;
        slot.x = libevdev_get_slot_value(device, static_cast<unsigned>(s), ABS_MT_POSITION_X);
        slot.y = libevdev_get_slot_value(device, static_cast<unsigned>(s), ABS_MT_POSITION_Y);
    }
    state.currentSlot = libevdev_get_current_slot(device);
    for (unsigned key : toolKeys) {
        // The bit index is the key's finger count less one: a key for three fingers sets 1u << 2,
        // which is 4.
        if (libevdev_get_event_value(device, EV_KEY, key) != 0)
            state.toolKeys |= 1u << (toolKeyFingers(key) - 1);
    }
    return state;
}

std::unique_ptr<EvdevTouchReader> EvdevTouchReader::start(const std::string& devnode,
                                                          std::shared_ptr<TouchInput> input,
                                                          std::string& whyNot) {
    // Non-blocking, so that readAvailable gets -EAGAIN once the queue is empty. A blocking read
    // would hang there, out of reach of the wake fd.
    const int fd = ::open(devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        whyNot = describe("cannot open " + devnode + " for reading", errno);
        return nullptr;
    }
    libevdev* device = nullptr;
    // libevdev returns a negative errno here and leaves errno alone as a source, hence -rc in the
    // message.
    if (const int rc = libevdev_new_from_fd(fd, &device); rc < 0) {
        whyNot = describe(devnode + " is not an input device", -rc);
        ::close(fd);
        return nullptr;
    }
    // Frame times feed the tap timing; wall-clock jumps must not reach it.
    libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        whyNot = describe("cannot create an event fd", errno);
        libevdev_free(device);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<EvdevTouchReader>(
        new EvdevTouchReader(fd, wakeFd, device, std::move(input)));
}

// Takes over both fds and the device, which the destructor releases. The thread starts within the
// initializer list and uses the other members at once, so thread_ must stay the last member
// declared.
EvdevTouchReader::EvdevTouchReader(int fd, int wakeFd, libevdev* device,
                                   std::shared_ptr<TouchInput> input)
    : fd_(fd), wakeFd_(wakeFd), device_(device), input_(std::move(input)),
      assembler_(touchpadGeometry(device)), thread_([this] { run(); }) {}

EvdevTouchReader::~EvdevTouchReader() {
    const std::uint64_t one = 1;
    // The write makes the event fd readable, which ends the poll in run. It is repeated after
    // EINTR because without the wake the join below could wait forever.
    while (::write(wakeFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    thread_.join();
    libevdev_free(device_);
    ::close(fd_);
    ::close(wakeFd_);
}

void EvdevTouchReader::run() {
    // Fingers may already rest on the pad.
    deliver(
        assembler_.resync(touchpadState(device_, assembler_.geometry().slotCount), monotonicNow()));
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
    while (true) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked before the device, and returns without the empty frame below: stopping the
        // reader does not mean that the pad went away.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || !readAvailable())
            break;
    }
    // The pad went away: nothing rests on it any more.
    deliver({0, {}, monotonicNow()});
}

bool EvdevTouchReader::readAvailable() {
    // Reads on until -EAGAIN, because libevdev takes events from the fd in batches and poll cannot
    // see those already in its own queue.
    while (true) {
        input_event event{};
        const int rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (rc == -EAGAIN)
            return true;
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            if (const auto frame = assembler_.feed(event))
                deliver(*frame);
            continue;
        }
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // This event is the SYN_DROPPED that marks the loss. The assembler gets it before
            // resync replaces its state.
            assembler_.feed(event);
            resync();
            continue;
        }
        if (rc == -EINTR)
            continue;
        return false;
    }
}

void EvdevTouchReader::resync() {
    // libevdev replays the lost changes as a delta; its own state is complete once the delta
    // has been read, and that state (not the delta) becomes the new frame.
    input_event event{};
    // Stands only if the delta holds no SYN_REPORT; otherwise the time of the last report wins.
    // For example, 12 seconds and 500000 microseconds give 12.5.
    double time = monotonicNow();
    while (libevdev_next_event(device_, LIBEVDEV_READ_FLAG_SYNC, &event) ==
           LIBEVDEV_READ_STATUS_SYNC) {
        if (event.type == EV_SYN && event.code == SYN_REPORT)
            time = static_cast<double>(event.input_event_sec) +
                   static_cast<double>(event.input_event_usec) / 1e6;
    }
    deliver(assembler_.resync(touchpadState(device_, assembler_.geometry().slotCount), time));
}

// Runs on the reader's own thread, so the TouchInput is called there and not on the thread that
// called start.
void EvdevTouchReader::deliver(const ContactFrame& frame) {
    input_->onContacts(frame.fingers, frame.positions, frame.time);
}

} // namespace thrumlet
