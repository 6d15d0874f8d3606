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

}  // namespace vcm::platform
