#pragma once

// The data folders the page may reach: the ones the user picked in this run, the phone's own
// folder, and the one this computer remembers from an earlier run. The page names a folder on
// every file command; a name it was never given is refused, so a fault in the page cannot turn
// the file commands on the rest of the computer.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcm::bridge {

inline constexpr std::string_view kFolderNotOpened = "folder not opened by the user";

class OpenFolders {
 public:
  // `memory` is the file where the remembered folder is kept; empty keeps it for this run only.
  explicit OpenFolders(std::filesystem::path memory = {});

  void allow(std::string_view root);
  bool allows(std::string_view root) const;
  // Throws vcm::fs::Failure(kFolderNotOpened) unless root is allowed.
  void require(std::string_view root) const;

  // Every folder allowed, as the page names them.
  std::vector<std::string> all() const;

  std::optional<std::string> remembered() const;
  // Remembers an allowed folder, or forgets with nullopt; false when the folder is not allowed
  // or cannot be written down (it then stays as it was).
  bool remember(std::optional<std::string_view> root);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path memory_;
  std::vector<std::string> allowed_;
  std::optional<std::string> remembered_;
};

}  // namespace vcm::bridge
