#pragma once

// What the page shows of a data folder, boiled down to a text: when the text
// changes, something the page would read again has changed on disk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vcm::fs {

// A folder directly under cases/ as the fingerprint found it. The inode tells
// a folder apart from another one made later under the same name.
struct CaseFolder {
  std::string name;
  std::uint64_t inode = 0;
};

// Whether root is a folder; inode, size and modification time of settings.json,
// customers.json, order-library.json and logo.png; the names of the folders
// under cases/ and the same three facts of each one's case.json. Hidden
// entries, photos and attachments play no part. Never throws: whatever cannot
// be read counts as missing.
std::string folder_fingerprint(const std::filesystem::path& root);

// The same, also handing back the case folders it saw, sorted by name.
std::string folder_fingerprint(const std::filesystem::path& root, std::vector<CaseFolder>& case_folders);

}  // namespace vcm::fs
