// Saving a shared JSON document over the version the save read. The page compares stamps before
// it writes, but a sync engine may put another computer's newer version in place between that
// read and the rename: checked again here just before, and where the file system can exchange two
// names in one step, whatever the swap displaced is looked at rather than lost.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fs/detail.hpp"

namespace vcm::fs {
namespace {

namespace sfs = std::filesystem;

// renameat2 through syscall(): glibc has a wrapper, but not every toolchain declares the flags.
int rename_with(const sfs::path& from, const sfs::path& to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

// The file system cannot do what was asked of renameat2 (NFS, SMB, FAT, most FUSE mounts).
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The "updatedAt" of a JSON document on disk; nullopt when it is missing, not JSON, or has none.
std::optional<std::string> stamp_of(const sfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A text editor's byte-order mark is no damage.
  const std::string_view body =
      std::string_view(text).starts_with("\xEF\xBB\xBF") ? std::string_view(text).substr(3) : std::string_view(text);
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("updatedAt");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_newer(const sfs::path& file, std::string_view replacing) {
  const std::optional<std::string> stamp = stamp_of(file);
  return stamp && *stamp > replacing;
}

// "customers (conflicted copy 2026-12-15 213000).json": the form sync engines give their copies,
// so the program lists it beside the document like theirs.
sfs::path conflict_copy_name(const sfs::path& target, int n) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H%M%S", &local);
  std::string name = target.stem().string() + " (conflicted copy " + when;
  if (n > 1) name += " " + std::to_string(n);
  name += ")" + target.extension().string();
  return target.parent_path() / name;
}

// The displaced version stays beside the document under a name of its own.
void keep_as_conflict_copy(const sfs::path& displaced, const sfs::path& target) {
  for (int n = 1; n < 100; ++n) {
    if (rename_with(displaced, conflict_copy_name(target, n), RENAME_NOREPLACE) == 0) return;
    if (errno != EEXIST) break;
  }
  // Nowhere to put it: better a hidden leftover than a version gone.
}

}  // namespace

namespace detail {

void swap_in_document(const sfs::path& temp, const sfs::path& target, std::string_view replacing) {
  int error = 0;
  for (int attempt = 0;; ++attempt) {
    if (rename_with(temp, target, RENAME_EXCHANGE) == 0) {
      // The temporary's name now holds what was displaced: the version read, or one that came
      // in after the caller's check.
      if (is_newer(temp, replacing))
        keep_as_conflict_copy(temp, target);
      else
        ::unlink(temp.c_str());
      break;
    }
    if (errno == ENOENT) {
      // No document yet: put it in place unless one arrived meanwhile, which is then exchanged.
      if (rename_with(temp, target, RENAME_NOREPLACE) == 0) break;
      if (errno == EEXIST && attempt < 3) continue;
    }
    // No exchange on this file system: a plain rename, as for any other file.
    if (unsupported(errno) && ::rename(temp.c_str(), target.c_str()) == 0) break;
    error = errno;
    break;
  }
  if (error != 0) {
    ::unlink(temp.c_str());
    fail_os(error);
  }
  sync_folder(target.parent_path());
}

}  // namespace detail

void write_document(std::string_view root, std::string_view path, std::string_view text, std::string_view replacing) {
  const detail::Target target = detail::resolve_target(root, path);
  detail::require_data_folder(root);
  if (is_newer(target.path, replacing)) throw Failure(std::string(kChangedSinceRead));
  detail::swap_in_document(detail::write_temporary(target, text), target.path, replacing);
}

}  // namespace vcm::fs
