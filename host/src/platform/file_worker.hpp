#pragma once

// File commands run one after another on a thread of their own, so a slow network share or a
// large folder never holds up the window; their answers come back on the window's thread, where
// WebKit wants them. One thread keeps them in the order the page sent them.

#include <functional>

namespace vcm::platform {

// Runs `work` on the file thread, then `done` on the main loop.
void run_file_work(std::function<void()> work, std::function<void()> done);

}  // namespace vcm::platform
