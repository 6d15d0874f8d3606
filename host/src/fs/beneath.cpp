#include "fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "fs/detail.hpp"

namespace vcm::fs::detail {
namespace {

std::string real_path_of(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char real[PATH_MAX];
  const ssize_t n = ::readlink(link, real, sizeof real - 1);
  return n > 0 ? std::string(real, static_cast<std::size_t>(n)) : std::string();
}

bool lies_within(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder == "/") return true;
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// Open as usual, then see where the opened file really is: what is checked is the file opened,
// so a link changed meanwhile cannot slip past.
int open_and_check(int folder, const char* relative, int flags) {
  const int fd = ::openat(folder, relative, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!lies_within(real_path_of(fd), real_path_of(folder))) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return fd;
}

}  // namespace

Descriptor open_root(std::string_view root) {
  const std::string path(root);
  return Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

int open_beneath(int folder, std::string_view relative, int flags) {
  const std::string name = relative.empty() ? std::string(".") : std::string(relative);
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A rename elsewhere in the folder while resolving: the kernel asks for another try.
    if (errno == EAGAIN || errno == EINTR) continue;
    // No openat2 here; or an absolute link, which RESOLVE_BENEATH refuses even where it points
    // back inside: both settled by where the opened file really is.
    // A way that is not there (a dangling link) is simply nothing there.
    if (errno == ENOSYS || errno == EPERM || errno == EXDEV) return open_and_check(folder, name.c_str(), flags);
    return -1;
  }
}

Descriptor make_folders_beneath(int folder, std::string_view relative) {
  Descriptor current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) fail_os(errno);
  std::size_t start = 0;
  while (start < relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string name(relative.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    // Each step from the last folder opened: a link there is followed only while it stays inside
    // the data folder, which open_beneath from the top checks once the name exists.
    if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) fail_os(errno);
    Descriptor next(open_beneath(folder, relative.substr(0, end), O_PATH | O_DIRECTORY));
    if (!next.valid()) {
      if (left_folder(errno)) throw Failure("path outside root");
      fail_os(errno);
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace vcm::fs::detail
