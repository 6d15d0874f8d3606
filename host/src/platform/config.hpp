// What the host is and how its window looks, fixed at build time and
// assembled once at start-up before any window exists.
#pragma once

#include <span>
#include <string>

#include "assets/assets.hpp"

namespace vcm::platform {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_page;
  int width, height;
  int min_width, min_height;
  bool resizable;
  // The page's own background (its --color-bg), shown from the window's first frame.
  const char* background;
};

struct Config {
  Identity identity;
  WindowConfig window;
  std::span<const assets::Entry> page;
};

// Throws std::runtime_error when the packaged page is unusable.
Config build_config();

// Runs build_config on its own thread with an 8 MiB stack and waits for it.
// Ends the process when the thread cannot be made or the build fails.
Config build_config_on_large_stack();

}  // namespace vcm::platform
