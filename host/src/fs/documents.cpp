/*
 * Finds the user's documents folder and creates the data folder inside it. mobile_data_root hands
 * two environment values to documents_dir, which prefers an entry from user-dirs.dirs and falls
 * back to Documents under the home folder. The entry is parsed as text, so no shell runs and only
 * a leading $HOME is expanded.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include "fs/detail.hpp"
#include "fs/utf8.hpp"

namespace vcm::fs {
namespace {

std::string_view trim_start(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The quoted value of a shell-style assignment, with its backslash escapes undone.
std::optional<std::string> unquote(std::string_view s) {
  if (!s.starts_with('"')) return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // The first unescaped quote ends the value and the rest of the line is ignored: "/a\"b" # x
    // gives /a"b.
    if (s[i] == '"') return value;
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    value.push_back(s[i]);
  }
  return std::nullopt;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs; the last usable line wins, as it
// would when the file is sourced by a shell.
std::optional<std::filesystem::path> read_documents_entry(const std::filesystem::path& file, const std::string& home) {
  std::ifstream in(file);
  if (!in) return std::nullopt;

  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  std::optional<std::filesystem::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest = trim_start(line);
    if (!rest.starts_with(key)) continue;  // comments and other folders
    rest = trim_start(rest.substr(key.size()));
    // A longer name such as XDG_DOCUMENTS_DIR2 passes the prefix test and is dropped here.
    if (!rest.starts_with('=')) continue;
    const std::optional<std::string> value = unquote(trim_start(rest.substr(1)));
    if (!value) continue;

    // With home /home/u, $HOME/Docs becomes /home/u/Docs; $HOMEX/Docs matches neither branch and
    // leaves an earlier find in place.
    if (value->starts_with("$HOME") && (value->size() == 5 || (*value)[5] == '/')) {
      if (home.empty()) continue;
      found = std::filesystem::path(home + value->substr(5));
    } else if (value->starts_with('/')) {
      found = std::filesystem::path(*value);
    }
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> documents_dir(const char* home, const char* xdg_config_home) {
  // A relative HOME would put the data wherever the program was started.
  const std::string home_dir = (home && home[0] == '/') ? home : "";

  std::filesystem::path config_dir;
  // A relative XDG_CONFIG_HOME counts as unset.
  if (xdg_config_home && xdg_config_home[0] == '/')
    config_dir = xdg_config_home;
  else if (!home_dir.empty())
    config_dir = std::filesystem::path(home_dir) / ".config";

  if (!config_dir.empty()) {
    if (auto entry = read_documents_entry(config_dir / "user-dirs.dirs", home_dir)) return entry;
  }
  // Checked only now, since an absolute entry needs no home folder.
  if (home_dir.empty()) return std::nullopt;
  return std::filesystem::path(home_dir) / "Documents";
}

std::string mobile_data_root() {
  const std::optional<std::filesystem::path> documents =
      documents_dir(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
  if (!documents) throw Failure("unknown path");

  const std::filesystem::path folder = *documents / "案件資料";
  std::error_code ec;
  // A folder that already exists sets no error, so repeated calls succeed.
  std::filesystem::create_directories(folder, ec);
  if (ec) detail::fail_os(ec);
  return to_utf8_lossy(folder.native());
}

}  // namespace vcm::fs
