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

#include "fs/descriptor.hpp"
#include "fs/detail.hpp"

namespace vcm::fs {
namespace {

namespace sfs = std::filesystem;

// renameat2 through syscall(): glibc has a wrapper, but not every toolchain declares the flags.
int rename_with(int folder, const std::string& from, const std::string& to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, folder, from.c_str(), folder, to.c_str(), flags));
}

// The file system cannot do what was asked of renameat2 (NFS, SMB, FAT, most FUSE mounts).
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The "updatedAt" of a JSON document; nullopt when it is missing, not JSON, or has none.
std::optional<std::string> stamp_of(const Descriptor& file) {
  if (!file.valid()) return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Nothing the page wrote is this large; a stamp cannot be told from such a file.
    if (text.size() > detail::kDocumentLimit) return std::nullopt;
  }
  // A text editor's byte-order mark is no damage.
  const std::string_view body =
      std::string_view(text).starts_with("\xEF\xBB\xBF") ? std::string_view(text).substr(3) : std::string_view(text);
  const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("updatedAt");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_newer(const Descriptor& file, std::string_view replacing) {
  const std::optional<std::string> stamp = stamp_of(file);
  return stamp && *stamp > replacing;
}

// A plain file in the folder, not followed if it is a link.
Descriptor open_entry(int folder, const std::string& name) {
  return Descriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// "customers (conflicted copy 2026-12-15 213000).json": the form sync engines give their copies,
// so the program lists it beside the document like theirs.
std::string conflict_copy_name(const std::string& target, int n) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H%M%S", &local);
  const sfs::path name(target);
  std::string copy = name.stem().string() + " (conflicted copy " + when;
  if (n > 1) copy += " " + std::to_string(n);
  copy += ")" + name.extension().string();
  return copy;
}

// The displaced version stays beside the document under a name of its own.
void keep_as_conflict_copy(int folder, const std::string& displaced, const std::string& target) {
  for (int n = 1; n < 100; ++n) {
    if (rename_with(folder, displaced, conflict_copy_name(target, n), RENAME_NOREPLACE) == 0) return;
    if (errno != EEXIST) break;
  }
  // Nowhere to put it: better a hidden leftover than a version gone.
}

}  // namespace

namespace detail {

void swap_in_document(const Temporary& temp, const std::string& name, std::string_view replacing) {
  const int folder = temp.folder.get();
  int error = 0;
  for (int attempt = 0;; ++attempt) {
    if (rename_with(folder, temp.name, name, RENAME_EXCHANGE) == 0) {
      // The temporary's name now holds what was displaced: the version read, or one that came
      // in after the caller's check.
      if (is_newer(open_entry(folder, temp.name), replacing))
        keep_as_conflict_copy(folder, temp.name, name);
      else
        ::unlinkat(folder, temp.name.c_str(), 0);
      break;
    }
    if (errno == ENOENT) {
      // No document yet: put it in place unless one arrived meanwhile, which is then exchanged.
      if (rename_with(folder, temp.name, name, RENAME_NOREPLACE) == 0) break;
      if (errno == EEXIST && attempt < 3) continue;
    }
    // No exchange on this file system: a plain rename, as for any other file.
    if (unsupported(errno) && ::renameat(folder, temp.name.c_str(), folder, name.c_str()) == 0) break;
    error = errno;
    break;
  }
  if (error != 0) {
    ::unlinkat(folder, temp.name.c_str(), 0);
    fail_os(error);
  }
  sync_folder(folder);
}

}  // namespace detail

void write_document(std::string_view root, std::string_view path, std::string_view text, std::string_view replacing) {
  const detail::Target target = detail::resolve_target(root, path);
  detail::require_data_folder(root);
  Descriptor current = detail::open_target(target, O_RDONLY | O_NONBLOCK);
  if (!current.valid() && detail::left_folder(errno)) detail::fail_outside();
  if (is_newer(current, replacing)) throw Failure(std::string(kChangedSinceRead));
  current = Descriptor();
  detail::swap_in_document(detail::write_temporary(target, text), target.name, replacing);
}

}  // namespace vcm::fs
