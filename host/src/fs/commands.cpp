#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "fs/descriptor.hpp"
#include "fs/detail.hpp"
#include "fs/utf8.hpp"

namespace vcm::fs {

using detail::fail_os;

namespace {

// nullopt for anything but a regular file (links followed), so a folder or a
// missing file reads as "nothing there" rather than as an error.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;

  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail_os(errno);

  // Read straight into the result, sized by the file; one byte more than
  // that tells a file that grew meanwhile, which then reads on in steps.
  struct stat st {};
  std::size_t expected = 0;
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
  std::string content(expected + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() + 64 * 1024);
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_os(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  return content;
}

enum class EntryKind { folder, file };

std::vector<std::string> list_entries(std::string_view root, std::string_view path, EntryKind kind) {
  const std::filesystem::path folder = resolve_path(root, path);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return {};

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) fail_os(errno);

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

}  // namespace

bool exists(std::string_view root, std::string_view path) {
  const std::filesystem::path target = resolve_path(root, path);
  std::error_code ec;
  return std::filesystem::exists(target, ec);
}

std::optional<std::string> read_text(std::string_view root, std::string_view path) {
  std::optional<std::string> content = read_whole_file(resolve_path(root, path));
  if (content && !is_valid_utf8(*content)) throw Failure("stream did not contain valid UTF-8");
  return content;
}

std::optional<std::string> read_raw(std::string_view root, std::string_view path) {
  return read_whole_file(resolve_path(root, path));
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
  const std::filesystem::path folder = resolve_path(root, path);
  detail::require_data_folder(root);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail_os(ec);
}

void remove(std::string_view root, std::string_view path) {
  const detail::Target target = detail::resolve_target(root, path);
  // The page never asks for this; a fault that does must not wipe every case.
  if (target.name.empty()) throw Failure("cannot remove the data folder itself");

  // The entry itself, links not followed: a link goes, whatever it points at
  // (or whether it points anywhere), and remove_all does not follow links
  // beneath a folder either.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(target.path, ec);
  if (std::filesystem::is_directory(status)) {
    std::filesystem::remove_all(target.path, ec);
    if (ec) fail_os(ec);
    return;
  }
  // Nothing there (or nothing we can see): already removed as far as the page cares.
  if (ec || !std::filesystem::exists(status)) return;
  if (::unlink(target.path.c_str()) != 0) fail_os(errno);
}

}  // namespace vcm::fs
