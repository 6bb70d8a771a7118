#pragma once

namespace thrumlet {

// The app without windows: the model with this desktop's services on an event loop that runs
// until the process is ended.
int runHeadlessApp(int argc, char** argv);

} // namespace thrumlet
