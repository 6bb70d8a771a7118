// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"
#include "model/view_model.h"

#include <QString>
#include <functional>
#include <memory>

namespace thrumlet {

// Makes the one model of the run, once the application object exists.
using ModelFactory = std::function<std::unique_ptr<ViewModel>()>;

// Claims the configuration home once Qt runs, before the model exists. Gives the object that
// carries other processes' requests (signals openRequested() and quickSendRequested(int)),
// or nothing when this process is to end with `exitStatus` instead.
using InstanceClaim = std::function<std::unique_ptr<QObject>(int& exitStatus)>;

// What the desktop app takes from the machine besides the model.
struct DesktopServices {
    // Made once the application object exists.
    std::function<std::unique_ptr<ColorSchemePreference>()> colorScheme;
    // The file that may name another release feed.
    QString updatesFile;
    // A link to show once the app runs, as `thrumlet LINK` asks; empty for none.
    QString invitation = {};
};

// The desktop app: runs until the user quits.
int runDesktopApp(int argc, char** argv, const ModelFactory& makeModel,
                  const InstanceClaim& claimInstance, const DesktopServices& services);

// Draws the menu window with the sample state into a PNG without a display. Prints nothing,
// whatever happens, and always ends with status 0.
int runSnapshot(int argc, char** argv, const QString& path, bool dark);

} // namespace thrumlet
