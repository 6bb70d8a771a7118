// SPDX-License-Identifier: MIT
#pragma once

#include "model/model.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <memory>

namespace thrumlet::testing {

struct FakeIdleTime final : IdleTime {
    std::shared_ptr<std::optional<double>> seconds = std::make_shared<std::optional<double>>(0.0);
    // Set where the desktop reports input: the watch waits in it for the test to call it.
    std::shared_ptr<std::function<void()>> inputWatch;
    // How often the idle time was asked for.
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    std::optional<double> secondsSinceLastInput() override {
        ++*asked;
        return *seconds;
    }
    bool reportsInput() override { return inputWatch != nullptr; }
    void watchNextInput(std::function<void()> input) override {
        if (inputWatch)
            *inputWatch = std::move(input);
    }
};

struct FakeMachineName final : MachineName {
    std::optional<QString> name;
    std::optional<QString> userVisibleName() override { return name; }
};

// Records what was asked; answers as told.
struct LoginItemScript {
    LoginItemStatus status = LoginItemStatus::notRegistered;
    std::optional<QString> registerFailure;
    std::optional<QString> unregisterFailure;
    // Status after a successful register.
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    int registers = 0;
    int unregisters = 0;
};

struct FakeLoginItem final : LoginItem {
    std::shared_ptr<LoginItemScript> script;
    std::optional<QString> registerItem() override {
        ++script->registers;
        if (script->registerFailure)
            return script->registerFailure;
        script->status = script->statusAfterRegister;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override {
        ++script->unregisters;
        if (script->unregisterFailure)
            return script->unregisterFailure;
        script->status = LoginItemStatus::notRegistered;
        return std::nullopt;
    }
    LoginItemStatus status() override { return script->status; }
};

// Holds every key except the refused ids, and says so.
struct FakeHotKeys final : HotKeys {
    std::shared_ptr<std::vector<HotKey>> keys = std::make_shared<std::vector<HotKey>>();
    std::vector<std::uint32_t> refused;
    void registerHotKeys(const std::vector<HotKey>& list) override {
        *keys = list;
        std::vector<std::uint32_t> held;
        for (std::uint32_t id = 1; id <= list.size(); ++id)
            if (std::find(refused.begin(), refused.end(), id) == refused.end())
                held.push_back(id);
        reportRegistered(held);
    }
};

struct CountingActuator final : Actuator {
    std::shared_ptr<std::atomic<int>> taps = std::make_shared<std::atomic<int>>(0);
    bool actuate(int) override {
        ++*taps;
        return true;
    }
};

// Counts what it was asked to play; its server is there while `available` says so.
struct CountingSound final : SoundFeedback {
    std::shared_ptr<std::atomic<int>> played = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> server = std::make_shared<std::atomic<bool>>(true);
    void playThumps(std::vector<double>) override { ++*played; }
    bool available() const override { return *server; }
    void watchAvailability(std::function<void()>) override {}
};

// One device: its own config home, fakes it keeps handles to, and a backend to point at.
struct Device {
    QTemporaryDir home;
    QString preferencesFile() const {
        return home.filePath(QStringLiteral("thrumlet/thrumlet.conf"));
    }

    std::shared_ptr<std::optional<double>> idle = std::make_shared<std::optional<double>>(0.0);
    // Set: the desktop reports input, as an X server does.
    std::shared_ptr<std::function<void()>> inputWatch;
    std::shared_ptr<int> idleAsked = std::make_shared<int>(0);
    std::shared_ptr<LoginItemScript> loginItem = std::make_shared<LoginItemScript>();
    std::shared_ptr<std::vector<HotKey>> hotKeys = std::make_shared<std::vector<HotKey>>();
    std::vector<std::uint32_t> refusedHotKeys;
    std::shared_ptr<std::atomic<int>> taps = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<TouchInput> touch;
    std::optional<QString> machineName = QStringLiteral("Test Laptop");
    bool trackpad = true;
    // Heartbeat sounds, counted; absent means no sound server at all.
    std::shared_ptr<std::atomic<int>> sounds;
    // A real sound instead, made for each start.
    std::function<std::unique_ptr<SoundFeedback>()> makeSound;
    BackendSettings backend{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("test-key")};
    // Empty means relays on the network to `backend`.
    RelayFactory relays;
    ModelTimings timings{std::chrono::milliseconds(5), std::chrono::milliseconds(15000),
                         std::chrono::milliseconds(50)};
    // Empty means the event loop's.
    std::shared_ptr<Timers> timers;
    std::function<QDateTime()> clock;
    RandomSource random;

    ModelServices services();
    std::unique_ptr<Model> start() { return std::make_unique<Model>(services()); }
    // A finger on the touchpad, or none.
    void rest(int fingers);
    void hotKey(std::size_t id) const { hotKeys->at(id - 1).action(); }
};

} // namespace thrumlet::testing
