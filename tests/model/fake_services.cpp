// SPDX-License-Identifier: MIT
#include "fake_services.h"

#include <QCoreApplication>

namespace thrumlet::testing {

// Builds new fakes for each start around state that the device keeps. The idle time, login script,
// hot keys and counters are shared pointers, so a test can change or read them while a model runs
// and find them again after a restart. The machine name, refused keys and timings are copied: set
// them before start().
ModelServices Device::services() {
    ModelServices services;
    services.preferencesFile = preferencesFile();
    auto idleTime = std::make_unique<FakeIdleTime>();
    idleTime->seconds = idle;
    idleTime->inputWatch = inputWatch;
    idleTime->asked = idleAsked;
    services.idleTime = std::move(idleTime);
    auto name = std::make_unique<FakeMachineName>();
    name->name = machineName;
    services.machineName = std::move(name);
    auto login = std::make_unique<FakeLoginItem>();
    login->script = loginItem;
    services.loginItem = std::move(login);
    auto keys = std::make_unique<FakeHotKeys>();
    keys->keys = hotKeys;
    keys->refused = refusedHotKeys;
    services.hotKeys = std::move(keys);
    services.haptics.hasTrackpad = trackpad;
    if (trackpad) {
        auto actuator = std::make_unique<CountingActuator>();
        actuator->taps = taps;
        services.haptics.actuator = std::move(actuator);
        // Queued work runs when the application's event loop turns, so a test has to process
        // events after rest() before the model can know of the finger.
        touch = std::make_shared<TouchInput>([](std::function<void()> work) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work),
                                      Qt::QueuedConnection);
        });
        services.haptics.touch = touch;
    }
    if (sounds) {
        auto sound = std::make_unique<CountingSound>();
        sound->played = sounds;
        services.haptics.sound = std::move(sound);
    }
    // Comes after the counting sound and replaces it when both are set.
    if (makeSound)
        services.haptics.sound = makeSound();
    services.relays =
        relays ? relays
               : networkRelays({std::chrono::milliseconds(25000), std::chrono::milliseconds(100),
                                std::chrono::milliseconds(5000)});
    services.backend = backend;
    services.timings = timings;
    services.timers = timers;
    services.clock = clock;
    services.random = random;
    return services;
}

// Needs an earlier start with a trackpad, which creates `touch`. Zero sends an empty list, meaning
// no finger; a negative number would become a huge size in the cast.
void Device::rest(int fingers) {
    const std::vector<TouchPoint> points(static_cast<std::size_t>(fingers), TouchPoint{0.5, 0.5});
    touch->onContacts(fingers, points, 1.0);
}

} // namespace thrumlet::testing
