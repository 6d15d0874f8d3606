#pragma once

#include <optional>
#include <string>
#include <thread>

namespace vcm::platform {

// The GL_RENDERER string of a throw-away EGL context (or, when no context
// can be made, the driver's name). Needs no display connection, so it runs
// before GTK. Loads the GL driver and leaves it loaded: only worth asking on
// a machine with a render node, where the web view loads it next anyway.
std::optional<std::string> probe_gl_renderer();

// Loads the GL driver on a thread of its own and leaves it loaded. The web
// view loads it while it sets up even with compositing off, and that load
// (Mesa with LLVM, a tenth of a second of linking on a slow machine) would
// otherwise hold up the page; begun first, it overlaps GTK's start.
std::thread preload_gl_driver();

// With compositing off this process draws nothing with GL, yet the web view
// would load the driver here all the same (Mesa's LLVM alone is some 20 MB).
// EGL reads its list of drivers once, at its first call: made with an empty
// list, every later EGL call in this process finds no driver. The variable is
// put back before returning, so the web process, started later, inherits the
// real list. Call while this is the only thread (getenv is not safe against
// setenv elsewhere).
void hide_gl_driver_from_this_process();

}  // namespace vcm::platform
