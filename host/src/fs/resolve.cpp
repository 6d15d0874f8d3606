#include <fcntl.h>

#include <algorithm>
#include <string>

#include "fs/detail.hpp"

namespace vcm::fs {

std::string describe_os_error(int errnum) {
  return std::system_category().message(errnum) + " (os error " + std::to_string(errnum) + ")";
}

std::string describe_os_error(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

namespace detail {

void fail_outside() { throw Failure("path outside root"); }

Target resolve_target(std::string_view root, std::string_view path) {
  // A NUL would cut the name short at the system call; "/a\0" is no absolute root.
  if (root.empty() || root.front() != '/' || root.find('\0') != std::string_view::npos)
    throw Failure("root must be absolute");
  if (path.starts_with('/')) fail_outside();
  // "..\0x" would reach the system as "..", so a NUL counts as a climb.
  if (path.find('\0') != std::string_view::npos) fail_outside();

  Target target{std::string(root), {}, {}, {}, std::filesystem::path(std::string(root))};
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    // Refused even where it would stay inside root: the page never needs it.
    if (segment == "..") fail_outside();
    if (!target.relative.empty()) {
      target.parent = target.relative;
      target.relative.push_back('/');
    }
    target.relative.append(segment);
    target.name = std::string(segment);
    target.path /= std::string(segment);
  }
  return target;
}

Descriptor open_target(const Target& target, int flags) {
  const Descriptor root = open_root(target.root);
  if (!root.valid()) return Descriptor();
  return Descriptor(open_beneath(root.get(), target.relative, flags));
}

Descriptor open_parent(const Target& target, bool create) {
  const Descriptor root = open_root(target.root);
  if (!root.valid()) return Descriptor();
  if (create) return make_folders_beneath(root.get(), target.parent);
  Descriptor parent(open_beneath(root.get(), target.parent, O_PATH | O_DIRECTORY));
  if (!parent.valid() && left_folder(errno)) fail_outside();
  return parent;
}

void require_data_folder(std::string_view root) {
  std::error_code ec;
  // Followed: the data folder may itself be a link to a mount.
  if (!std::filesystem::is_directory(std::filesystem::path(std::string(root)), ec))
    throw Failure(std::string(kMissingDataFolder));
}

}  // namespace detail

std::filesystem::path resolve_path(std::string_view root, std::string_view path) {
  return detail::resolve_target(root, path).path;
}

Descriptor open_in_folder(std::string_view root, std::string_view path, int flags) {
  Descriptor opened = detail::open_target(detail::resolve_target(root, path), flags);
  if (!opened.valid() && detail::left_folder(errno)) detail::fail_outside();
  return opened;
}

}  // namespace vcm::fs
