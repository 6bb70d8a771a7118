// SPDX-License-Identifier: MIT
#pragma once
// The load generator's command line, shared by its modes.
#include <string>

namespace bench {

struct Settings {
    std::string mode;
    std::string broker = "thrumlet";
    unsigned short port = 54321;
    unsigned short receiverPort = 0; // doorbell: the receiver's node, if not the senders'
    std::string key = "sb_publishable_thrumletLocalDevelopmentKey0001";
    int connections = 1000;
    int addresses = 16; // source addresses 127.0.1.1 onwards
    int firstAddress = 1;
    int seconds = 10;
    int heartbeat = 25;
    int measure = 25; // seconds of CPU measurement while holding
    int rate = 1000;
    int clients = 8;
    int subscribers = 1;
    std::string tag = "0";
    std::string watch;              // process ids of the broker, comma-separated
    std::string policy = "backoff"; // storm: reconnect every 3 s ("fixed") or as the app does
};

inline std::string sourceAddress(const Settings& settings, int index) {
    const int host = settings.firstAddress + index % settings.addresses;
    return "127.0." + std::to_string(1 + host / 250) + "." + std::to_string(1 + host % 250);
}

int runHold(const Settings& settings);
int runFanout(const Settings& settings);

} // namespace bench
