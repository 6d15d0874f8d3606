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

void sync_folder(const std::filesystem::path& folder) {
  // Makes the rename itself durable; the file is already complete, so a
  // failure here is not worth reporting.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::filesystem::path write_temporary(const Target& target, std::string_view bytes) {
  // Checked before anything is created, so a write that cannot succeed leaves no folders behind.
  if (target.name.empty() || !is_valid_utf8(target.name)) throw Failure("invalid file name");

  const std::filesystem::path folder = target.path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) fail_os(ec);
  }

  // Crashed saves leave full-size copies, which a synced folder would carry to
  // every computer; clearing them first also frees room for this one.
  remove_stale_temporaries(folder);

  // O_EXCL: a name that is somehow taken is never written through.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = folder / new_temporary_name();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 3)) fail_os(errno);
  }

  if (const int error = write_all_and_close(fd, bytes); error != 0) {
    ::unlink(temp.c_str());
    fail_os(error);
  }
  return temp;
}

void write_atomic(const Target& target, std::string_view bytes) {
  const std::filesystem::path temp = write_temporary(target, bytes);
  if (::rename(temp.c_str(), target.path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail_os(error);
  }
  sync_folder(target.path.parent_path());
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
