// SPDX-License-Identifier: MIT
#include "local_server.h"

#include <stdexcept>

namespace thrumlet::testing {

using namespace Qt::StringLiterals;

namespace {
// Handed both to the server at its start and to clients through settings(), so the two sides
// agree.
const QString key = u"model-test-key"_s;
}

LocalServer::LocalServer() {
    // A failed start stays inside the constructor: process_ remains null, running() turns false
    // and the reason is kept for the test to print.
    try {
        process_ = std::make_unique<server::ServerProcess>(std::vector<std::string>{
            "--data", data_.path().toStdString(), "--key", key.toStdString(), "--threads", "2"});
    } catch (const std::runtime_error& failure) {
        output = QString::fromStdString(failure.what());
    }
}

QString LocalServer::log() {
    // Without a process, `output` still holds the start failure.
    if (process_)
        output = QString::fromStdString(process_->output());
    return output;
}

BackendSettings LocalServer::settings() const {
    return {u"http://127.0.0.1:%1"_s.arg(process_ ? process_->port() : 0), key};
}

} // namespace thrumlet::testing
