#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "fs/descriptor.hpp"
#include "fs/detail.hpp"
#include "fs/utf8.hpp"

namespace vcm::fs {

using detail::fail_os;

namespace {

// What a read that found no file answers; a path leading out of the folder is an error instead.
bool nothing_there(int error) { return error == ENOENT || error == ENOTDIR; }

std::string describe_too_large(const detail::Target& target, std::size_t size, std::size_t limit) {
  return "file too large: " + target.relative + " (" + std::to_string(size) + " bytes, limit " + std::to_string(limit) +
         " bytes)";
}

// Which version of a file was read: a write in place moves its modification and change times, a
// replacement by rename brings another inode. Empty while the file is so fresh that a second
// write within one step of the file system's clock could leave all of these as they are.
std::string version_of(const struct stat& st, std::chrono::system_clock::time_point now) {
  constexpr std::int64_t kSettled = 2'000'000'000;
  const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  const std::int64_t newest = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  if (newest > now_ns - kSettled) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(nanoseconds(st.st_mtim)) + ":" + std::to_string(nanoseconds(st.st_ctim));
}

struct WholeFile {
  std::optional<std::string> content;
  std::string version;
  bool unchanged = false;
};

// No content for anything but a regular file (links inside the folder followed), so a folder or a
// missing file reads as "nothing there" rather than as an error. A file still at version `known`
// is not read at all.
WholeFile read_whole_file(const detail::Target& target, std::size_t limit, std::string_view known = {},
                          std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  // O_NONBLOCK: a pipe someone left in the folder must not hold the read forever.
  const Descriptor fd = detail::open_target(target, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) {
    if (nothing_there(errno)) return {};
    if (detail::left_folder(errno)) detail::fail_outside();
    fail_os(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_os(errno);
  if (!S_ISREG(st.st_mode)) return {};
  WholeFile file;
  file.version = version_of(st, now);
  if (!known.empty() && file.version == known) {
    file.unchanged = true;
    return file;
  }
  const auto expected = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  if (expected > limit) throw Failure(describe_too_large(target, expected, limit));

  // Read straight into the result, sized by the file; one byte more than
  // that tells a file that grew meanwhile, which then reads on in steps.
  std::string content(expected + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > limit) throw Failure(describe_too_large(target, filled, limit));
      content.resize(content.size() + 64 * 1024);
    }
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_os(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  // A file that grew or shrank while being read is no settled version.
  if (filled != expected) file.version.clear();
  file.content = std::move(content);
  return file;
}

enum class EntryKind { folder, file };

std::vector<std::string> list_entries(std::string_view root, std::string_view path, EntryKind kind) {
  const detail::Target target = detail::resolve_target(root, path);
  Descriptor folder = detail::open_target(target, O_RDONLY | O_DIRECTORY);
  if (!folder.valid()) {
    if (detail::left_folder(errno)) detail::fail_outside();
    // Missing, not a folder, or the data folder itself gone: nothing to list.
    if (nothing_there(errno)) return {};
    fail_os(errno);
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder.get()), ::closedir);
  if (!dir) fail_os(errno);
  folder.release();

  std::vector<std::string> names;
  std::vector<std::string> temporaries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view raw = entry->d_name;
    // Also drops "." and "..", and the temporaries of unfinished writes.
    if (raw.starts_with('.')) {
      if (detail::is_temporary_name(raw)) temporaries.emplace_back(raw);
      continue;
    }

    // The entry's own type: a link is neither a folder nor a file here, so
    // the page never walks out of the data folder through one.
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == (kind == EntryKind::folder ? DT_DIR : DT_REG)) names.push_back(to_utf8_lossy(raw));
  }
  // Removed after the walk, which then never sees its own changes.
  detail::remove_stale_temporaries(::dirfd(dir.get()), temporaries);
  // std::string compares bytes as unsigned char, which is code point order for UTF-8.
  std::stable_sort(names.begin(), names.end());
  return names;
}

// Removes the folder `name` in `parent` and everything in it, never following a link: a link
// goes, whatever it points at.
void remove_tree(int parent, const char* name) {
  Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    if (errno == ENOENT) return;
    fail_os(errno);
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder.get()), ::closedir);
  if (!dir) fail_os(errno);
  folder.release();
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      fail_os(errno);
    }
    entries.emplace_back(std::string(raw), S_ISDIR(st.st_mode));
  }
  for (const auto& [entry, is_folder] : entries) {
    if (is_folder)
      remove_tree(::dirfd(dir.get()), entry.c_str());
    else if (::unlinkat(::dirfd(dir.get()), entry.c_str(), 0) != 0 && errno != ENOENT)
      fail_os(errno);
  }
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) fail_os(errno);
}

}  // namespace

bool exists(std::string_view root, std::string_view path) {
  const Descriptor found = detail::open_target(detail::resolve_target(root, path), O_PATH);
  if (!found.valid() && detail::left_folder(errno)) detail::fail_outside();
  return found.valid();
}

std::optional<std::string> read_text(std::string_view root, std::string_view path) {
  return std::move(read_text_if_changed(root, path, {}).text);
}

TextVersion read_text_if_changed(std::string_view root, std::string_view path, std::string_view known,
                                 std::chrono::system_clock::time_point now) {
  WholeFile file = read_whole_file(detail::resolve_target(root, path), detail::kDocumentLimit, known, now);
  if (file.content && !is_valid_utf8(*file.content)) throw Failure("stream did not contain valid UTF-8");
  return TextVersion{.unchanged = file.unchanged, .text = std::move(file.content), .version = std::move(file.version)};
}

std::optional<std::string> read_raw(std::string_view root, std::string_view path) {
  return read_whole_file(detail::resolve_target(root, path), detail::kFileLimit).content;
}

std::optional<std::vector<std::uint8_t>> read_bytes(std::string_view root, std::string_view path) {
  const std::optional<std::string> content = read_raw(root, path);
  if (!content) return std::nullopt;
  return std::vector<std::uint8_t>(content->begin(), content->end());
}

std::vector<std::string> list_dirs(std::string_view root, std::string_view path) {
  return list_entries(root, path, EntryKind::folder);
}

std::vector<std::string> list_files(std::string_view root, std::string_view path) {
  return list_entries(root, path, EntryKind::file);
}

void make_dir(std::string_view root, std::string_view path) {
  const detail::Target target = detail::resolve_target(root, path);
  detail::require_data_folder(root);
  const Descriptor folder = detail::open_root(root);
  if (!folder.valid()) fail_os(errno);
  detail::make_folders_beneath(folder.get(), target.relative);
}

void remove(std::string_view root, std::string_view path) {
  const detail::Target target = detail::resolve_target(root, path);
  // The page never asks for this; a fault that does must not wipe every case.
  if (target.name.empty()) throw Failure("cannot remove the data folder itself");

  // The folder holding it, reached without leaving the data folder; the entry itself is never
  // followed: a link goes, whatever it points at (or whether it points anywhere).
  const Descriptor parent = detail::open_parent(target, false);
  // Nothing there (or nothing we can see): already removed as far as the page cares.
  if (!parent.valid()) return;
  struct stat st {};
  if (::fstatat(parent.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) return remove_tree(parent.get(), target.name.c_str());
  if (::unlinkat(parent.get(), target.name.c_str(), 0) != 0 && errno != ENOENT) fail_os(errno);
}

}  // namespace vcm::fs
