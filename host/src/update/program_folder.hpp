#pragma once

// Installing a verified update of a per-user install: the program's folder is replaced as a whole,
// never file by file, so the program is always either the old one or the new one.

#include <filesystem>
#include <functional>
#include <string>

namespace vcm::update {

// rename(2), or a stand-in that fails on purpose in tests.
using Rename = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int system_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Unpacks the gzip tar `archive` (the program folder, or its content) beside `folder`, checks that
// it holds the executable `program`, moves the old folder aside, moves the new one in, and puts
// the old one back if that fails. Throws update::Failure; the old folder is then as it was.
void replace_program_folder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                            const std::string& program, const Rename& rename = system_rename);

}  // namespace vcm::update
