#pragma once

// Shared by the command sources; not for use outside fs/.

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "fs/fs_commands.hpp"

namespace vcm::fs::detail {

struct Target {
  std::filesystem::path path;
  std::string_view name;  // last name in the relative path; empty when it names root itself
};

Target resolve_target(std::string_view root, std::string_view path);

[[noreturn]] inline void fail_os(int errnum) { throw Failure(describe_os_error(errnum)); }
[[noreturn]] inline void fail_os(const std::error_code& ec) { throw Failure(describe_os_error(ec)); }

// Writes bytes to target through a temporary sibling and a rename, so a reader
// sees either the old file or the whole new one.
void write_atomic(const Target& target, std::string_view bytes);

}  // namespace vcm::fs::detail
