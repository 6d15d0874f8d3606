#pragma once

// Opening names beneath the data folder so that nothing in it, a symbolic link least of all,
// leads out: whoever shares the folder (a NAS, a sync engine) decides what its links say.
// Links that stay inside work as usual.

#include <sys/types.h>

#include <cerrno>
#include <string_view>

#include "fs/descriptor.hpp"

namespace vcm::fs::detail {

// The data folder itself, followed if it is a link (it may be one to a mount). Invalid with
// errno set when it cannot be opened.
Descriptor open_root(std::string_view root);

// `relative` (no "..", not absolute; "" is the folder itself) opened beneath `folder`, or -1 with
// errno set: EXDEV (or ELOOP) when resolving it would leave the folder. Never creates.
int open_beneath(int folder, std::string_view relative, int flags);

// The folder `relative` beneath `folder`, made where missing, one name at a time and never
// through a link that leads out. Throws Failure.
Descriptor make_folders_beneath(int folder, std::string_view relative);

// Whether errno from open_beneath means the path left the folder.
inline bool left_folder(int error) { return error == EXDEV || error == ELOOP; }

}  // namespace vcm::fs::detail
