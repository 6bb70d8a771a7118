// SPDX-License-Identifier: MIT
#pragma once

namespace thrumlet {

// Runs the one mode the arguments choose and returns the process exit status.
int dispatch(int argc, char** argv);

} // namespace thrumlet
