// Giving a file or folder of the data folder a new name there: a case folder that follows its
// case to another customer. One rename, so a reader sees the folder under one name or the other,
// with everything in it, never half moved.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "fs/detail.hpp"

namespace vcm::fs {
namespace {

// The file system cannot refuse to replace in the rename itself (NFS, SMB, FAT, most FUSE mounts).
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

void rename(std::string_view root, std::string_view from, std::string_view to) {
  const detail::Target source = detail::resolve_target(root, from);
  const detail::Target target = detail::resolve_target(root, to);
  // The page never asks for this; a fault that does must not move every case.
  if (source.name.empty() || target.name.empty()) throw Failure("cannot rename the data folder itself");
  if (target.relative.starts_with(source.relative + "/")) throw Failure("cannot move a folder into itself");
  detail::require_data_folder(root);

  // Both folders reached without leaving the data folder; the entries themselves are never
  // followed: a link is renamed as a link.
  const Descriptor from_folder = detail::open_parent(source, false);
  if (!from_folder.valid()) detail::fail_os(errno);
  struct stat st {};
  if (::fstatat(from_folder.get(), source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) detail::fail_os(errno);
  const Descriptor to_folder = detail::open_parent(target, true);
  if (!to_folder.valid()) detail::fail_os(errno);

  // Never over what is there: another case's folder, or this one's arriving through a sync.
  if (::syscall(SYS_renameat2, from_folder.get(), source.name.c_str(), to_folder.get(), target.name.c_str(),
                RENAME_NOREPLACE) != 0) {
    if (!unsupported(errno)) detail::fail_os(errno);
    // Checked, then renamed: a name that turns up between the two is replaced only if it is an
    // empty folder, which rename(2) allows and which holds nothing to lose.
    if (::fstatat(to_folder.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) detail::fail_os(EEXIST);
    if (errno != ENOENT) detail::fail_os(errno);
    if (::renameat(from_folder.get(), source.name.c_str(), to_folder.get(), target.name.c_str()) != 0)
      detail::fail_os(errno);
  }
  detail::sync_folder(to_folder.get());
  if (source.parent != target.parent) detail::sync_folder(from_folder.get());
}

}  // namespace vcm::fs
