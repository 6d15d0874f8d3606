#pragma once

// Routes one request from the page ({cmd, args}) to the file commands or, for
// permitted "plugin:" commands, to the platform layer.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/open_folders.hpp"

namespace vcm::bridge {

struct Reply {
  bool ok = false;
  nlohmann::json value;  // the result when ok (null allowed)
  std::string error;     // the plain text for the page when not ok

  static Reply success(nlohmann::json value) { return {true, std::move(value), {}}; }
  static Reply failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

using Respond = std::function<void(Reply)>;

// Implemented by the window layer; it may answer later, from its main loop.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  virtual void call(const std::string& name, const nlohmann::json& args, Respond respond) = 0;
};

// respond is called exactly once: before returning for the file commands and
// refusals, whenever the platform answers for forwarded commands. File commands
// work only in the folders `folders` allows.
void dispatch(std::string_view cmd, const nlohmann::json& args, OpenFolders& folders, PlatformServices* platform,
              const Respond& respond);

// The file commands (and mobile_data_root): plain work on files, answered by dispatch without
// the platform, so they may run off the window's thread.
bool is_file_command(std::string_view cmd);

}  // namespace vcm::bridge
