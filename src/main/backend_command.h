// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QStringList>
#include <variant>

namespace thrumlet {

// "--backend URL [KEY] [--ca FILE]": what to try, the key and CA defaulting to those in use.
struct BackendChange {
    BackendSettings settings;
};
// "--backend" alone.
struct BackendShow {};
struct BackendMistake {
    QString problem;
};
using BackendRequest = std::variant<BackendShow, BackendChange, BackendMistake>;

BackendRequest parseBackendArguments(const QStringList& arguments, const BackendSettings& inUse);

// The lines "--backend" prints; the key shortened so that it does not end up in a terminal
// log or a screenshot whole.
QStringList describeBackend(const BackendSettings& settings, const QString& source);

// Runs the command against the file at `path`; returns the exit status.
int runBackendCommand(const QStringList& arguments, const QString& path);

} // namespace thrumlet
