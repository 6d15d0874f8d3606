/*
 * Keeps the list of folders the page may use and the one folder remembered between runs. Roots are
 * checked for form and stripped of trailing slashes before they are stored or compared, so
 * membership is plain string equality. One mutex guards both the list and the remembered folder.
 * Folders are only ever added to the list, so forgetting the remembered one does not close it for
 * this run.
 */
#include "bridge/open_folders.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "fs/fs_commands.hpp"

namespace vcm::bridge {
namespace {

// "/srv/data/" and "/srv/data" are one folder; the picker and the page may differ in that.
std::string normalized(std::string_view root) {
  // The root folder itself survives: "/srv/data//" becomes "/srv/data", but "/" stays "/".
  std::string out(root);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool usable(std::string_view root) {
  return !root.empty() && root.front() == '/' && root.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_memory(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The false argument turns exceptions off: malformed text gives a discarded value, which is not
  // an object and so counts as nothing remembered.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("dataFolder");
  if (it == value.end() || !it->is_string() || !usable(it->get_ref<const std::string&>())) return std::nullopt;
  return normalized(it->get<std::string>());
}

bool write_memory(const std::filesystem::path& file, const std::optional<std::string>& root) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside the target and then renamed over it, so a write that fails halfway leaves the
  // old file intact.
  const std::filesystem::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"dataFolder", root ? nlohmann::json(*root) : nlohmann::json(nullptr)}}.dump(2) << '\n';
    // Also catches a file that could not be opened, for instance because creating the directory
    // failed above.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace

OpenFolders::OpenFolders(std::filesystem::path memory) : memory_(std::move(memory)) {
  // A remembered folder is allowed from the start, without being picked again.
  if (!memory_.empty()) remembered_ = read_memory(memory_);
  if (remembered_) allowed_.push_back(*remembered_);
}

void OpenFolders::allow(std::string_view root) {
  // An unusable root is ignored silently; a later require reports it.
  if (!usable(root)) return;
  const std::lock_guard lock(mutex_);
  std::string folder = normalized(root);
  if (std::find(allowed_.begin(), allowed_.end(), folder) == allowed_.end()) allowed_.push_back(std::move(folder));
}

bool OpenFolders::allows(std::string_view root) const {
  if (!usable(root)) return false;
  const std::lock_guard lock(mutex_);
  return std::find(allowed_.begin(), allowed_.end(), normalized(root)) != allowed_.end();
}

void OpenFolders::require(std::string_view root) const {
  // The form first, in the words the file commands use for it.
  if (!usable(root)) throw fs::Failure("root must be absolute");
  if (!allows(root)) throw fs::Failure(std::string(kFolderNotOpened));
}

std::vector<std::string> OpenFolders::all() const {
  const std::lock_guard lock(mutex_);
  return allowed_;
}

std::optional<std::string> OpenFolders::remembered() const {
  const std::lock_guard lock(mutex_);
  return remembered_;
}

bool OpenFolders::remember(std::optional<std::string_view> root) {
  // allows takes the mutex itself and releases it, so it must run before the lock below; calling
  // it under that lock would deadlock.
  if (root && !allows(*root)) return false;
  const std::optional<std::string> folder = root ? std::optional(normalized(*root)) : std::nullopt;
  const std::lock_guard lock(mutex_);
  if (folder == remembered_) return true;
  // The file comes first, so a failed write leaves remembered_ unchanged. Holding the lock here
  // also keeps two calls from writing the same temporary file at once.
  if (!memory_.empty() && !write_memory(memory_, folder)) return false;
  remembered_ = folder;
  return true;
}

}  // namespace vcm::bridge
