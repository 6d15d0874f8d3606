#pragma once

namespace vcm::platform {

// The whole desktop program: start-up, the window, the event loop.
int run(int argc, char** argv);

}  // namespace vcm::platform
