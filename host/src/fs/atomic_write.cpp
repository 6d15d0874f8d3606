#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fs/detail.hpp"
#include "fs/utf8.hpp"

namespace vcm::fs {
namespace detail {
namespace {

// Returns 0 or the errno of the first failing step; the descriptor is closed either way.
int write_all_and_close(int fd, std::string_view bytes) {
  int error = 0;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Some file systems only report a failed write on close.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

}  // namespace

void sync_folder(int folder) {
  // Makes the rename itself durable; the file is already complete, so a
  // failure here is not worth reporting. (A descriptor opened only as a path cannot be synced.)
  const Descriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

Temporary write_temporary(const Target& target, std::string_view bytes) {
  // Checked before anything is created, so a write that cannot succeed leaves no folders behind.
  if (target.name.empty() || !is_valid_utf8(target.name)) throw Failure("invalid file name");

  Temporary temp{open_parent(target, true), {}};
  if (!temp.folder.valid()) fail_os(errno);

  // Crashed saves leave full-size copies, which a synced folder would carry to
  // every computer; clearing them first also frees room for this one.
  remove_stale_temporaries(temp.folder.get());

  // O_EXCL: a name that is somehow taken (a link among them) is never written through.
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp.name = new_temporary_name();
    fd = ::openat(temp.folder.get(), temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 3)) fail_os(errno);
  }

  if (const int error = write_all_and_close(fd, bytes); error != 0) {
    ::unlinkat(temp.folder.get(), temp.name.c_str(), 0);
    fail_os(error);
  }
  return temp;
}

void write_atomic(const Target& target, std::string_view bytes) {
  const Temporary temp = write_temporary(target, bytes);
  // The name in its folder is replaced, never followed: a link there goes, and what it pointed
  // at stays as it was.
  if (::renameat(temp.folder.get(), temp.name.c_str(), temp.folder.get(), target.name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(temp.folder.get(), temp.name.c_str(), 0);
    fail_os(error);
  }
  sync_folder(temp.folder.get());
}

}  // namespace detail

void write_text(std::string_view root, std::string_view path, std::string_view text) {
  const detail::Target target = detail::resolve_target(root, path);
  detail::require_data_folder(root);
  detail::write_atomic(target, text);
}

void write_bytes(std::string_view root, std::string_view path, std::span<const std::uint8_t> bytes) {
  const detail::Target target = detail::resolve_target(root, path);
  detail::require_data_folder(root);
  detail::write_atomic(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vcm::fs
