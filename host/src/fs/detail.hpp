#pragma once

// Shared by the command sources; not for use outside fs/.

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/beneath.hpp"
#include "fs/descriptor.hpp"
#include "fs/fs_commands.hpp"

namespace vcm::fs::detail {

struct Target {
  std::string root;            // the data folder, as the page named it
  std::string relative;        // "cases/a/case.json", cleaned; "" names the folder itself
  std::string parent;          // "cases/a"; "" directly in the folder
  std::string name;            // "case.json"; "" for the folder itself
  std::filesystem::path path;  // root/relative, for messages
};

// Checks the path's form (relative, no "..") and splits it; opens nothing.
Target resolve_target(std::string_view root, std::string_view path);

// The file or folder at target opened beneath its data folder, or invalid with errno set.
Descriptor open_target(const Target& target, int flags);

// The folder holding target, opened beneath the data folder (O_PATH); made where missing when
// `create`. Invalid with errno set when it is not there (and not to be made); throws Failure
// for a path that leads out of the data folder or a folder that cannot be made.
Descriptor open_parent(const Target& target, bool create);

[[noreturn]] void fail_outside();

// The largest documents and files the page may read: a damaged or crafted one must not take the
// computer's memory, and no real document or photo comes near.
inline constexpr std::size_t kDocumentLimit = 32u << 20;
inline constexpr std::size_t kFileLimit = 128u << 20;

// Writes create folders below the data folder, never the data folder itself: one that is missing
// is a drive or network share that dropped, and files written at its old place would start a
// second, diverging data set there. Fails with kMissingDataFolder.
void require_data_folder(std::string_view root);

[[noreturn]] inline void fail_os(int errnum) { throw Failure(describe_os_error(errnum)); }
[[noreturn]] inline void fail_os(const std::error_code& ec) { throw Failure(describe_os_error(ec)); }

// Writes bytes to target through a temporary sibling and a rename, so a reader
// sees either the old file or the whole new one.
void write_atomic(const Target& target, std::string_view bytes);

// A written temporary: its folder, held open, and its name there.
struct Temporary {
  Descriptor folder;
  std::string name;
};

// The first half of that: the bytes written and flushed to a new temporary beside the target
// (its folders made as needed).
Temporary write_temporary(const Target& target, std::string_view bytes);

// Puts the written temporary in place of `name` in its folder. Where the file system exchanges
// the two names in one step, the version displaced is kept as a conflict copy beside it when its
// stamp is later than `replacing`, else removed; elsewhere a plain rename.
void swap_in_document(const Temporary& temp, const std::string& name, std::string_view replacing);

// Makes renames in the folder durable; failures are not worth reporting, the file is complete.
void sync_folder(int folder);

// ".vcm-" + 16 random hex digits + ".tmp": short, so a long target name still
// fits, and random, so writers on different computers sharing a folder (whose
// process ids repeat) never pick the same one.
std::string new_temporary_name();

// A name of this or of the older ".{target}.tmp-{pid}" form.
bool is_temporary_name(std::string_view name);

// Removes the temporaries among names (entries of the open folder dir_fd) that
// are plain files untouched for an hour: leftovers of writers that crashed.
// Anything else, and every failure, is left alone.
void remove_stale_temporaries(int dir_fd, const std::vector<std::string>& names);
// The same for every entry of the folder.
void remove_stale_temporaries(int folder);

}  // namespace vcm::fs::detail
