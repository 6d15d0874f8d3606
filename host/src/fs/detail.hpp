#pragma once

// Shared by the command sources; not for use outside fs/.

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/fs_commands.hpp"

namespace vcm::fs::detail {

struct Target {
  std::filesystem::path path;
  std::string_view name;  // last name in the relative path; empty when it names root itself
};

Target resolve_target(std::string_view root, std::string_view path);

// Writes create folders below the data folder, never the data folder itself: one that is missing
// is a drive or network share that dropped, and files written at its old place would start a
// second, diverging data set there. Fails with kMissingDataFolder.
void require_data_folder(std::string_view root);

[[noreturn]] inline void fail_os(int errnum) { throw Failure(describe_os_error(errnum)); }
[[noreturn]] inline void fail_os(const std::error_code& ec) { throw Failure(describe_os_error(ec)); }

// Writes bytes to target through a temporary sibling and a rename, so a reader
// sees either the old file or the whole new one.
void write_atomic(const Target& target, std::string_view bytes);

// The first half of that: the bytes written and flushed to a new temporary beside the target
// (its folders made as needed), whose path is returned.
std::filesystem::path write_temporary(const Target& target, std::string_view bytes);

// Puts the written temporary in place of target. Where the file system exchanges the two names
// in one step, the version displaced is kept as a conflict copy beside target when its stamp is
// later than `replacing`, else removed; elsewhere a plain rename.
void swap_in_document(const std::filesystem::path& temp, const std::filesystem::path& target,
                      std::string_view replacing);

// Makes renames in the folder durable; failures are not worth reporting, the file is complete.
void sync_folder(const std::filesystem::path& folder);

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
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace vcm::fs::detail
