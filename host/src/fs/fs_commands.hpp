#pragma once

// The file commands the page may use. Every path is given relative to a
// data folder the page names on each call; nothing is remembered between calls.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/descriptor.hpp"

namespace vcm::fs {

// what() is the exact text the page receives.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write or fs_mkdir whose data folder is not there (or is not a folder).
inline constexpr std::string_view kMissingDataFolder = "data folder not found";

// "Permission denied (os error 13)": the form the page already knows.
std::string describe_os_error(int errnum);
std::string describe_os_error(const std::error_code& ec);

std::filesystem::path resolve_path(std::string_view root, std::string_view path);

// A file or folder of the data folder opened with `flags`, never through a link that leads out
// of it: invalid with errno set when it is not there; Failure("path outside root") for a path
// that would leave the folder.
Descriptor open_in_folder(std::string_view root, std::string_view path, int flags);

bool exists(std::string_view root, std::string_view path);
std::optional<std::string> read_text(std::string_view root, std::string_view path);

// read_text, unless the file is still the version `known` that an earlier read named: then only
// `unchanged` is set and nothing is read. `version` names what was read, and is empty when nothing
// is there or the file was changed too shortly before `now` to tell a later write within the same
// step of the file system's clock from it.
struct TextVersion {
  bool unchanged = false;
  std::optional<std::string> text;
  std::string version;
};
TextVersion read_text_if_changed(std::string_view root, std::string_view path, std::string_view known,
                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
void write_text(std::string_view root, std::string_view path, std::string_view text);

// A JSON document saved over the version whose "updatedAt" was `replacing` ("" for none): when
// the file on disk carries a later stamp, nothing is written and kChangedSinceRead is thrown. The
// new file is swapped in where the file system can exchange two names in one step; a version
// that slipped in after that check is then kept beside it as a conflict copy, never lost.
void write_document(std::string_view root, std::string_view path, std::string_view text, std::string_view replacing);
inline constexpr std::string_view kChangedSinceRead = "document changed since it was read";
std::optional<std::vector<std::uint8_t>> read_bytes(std::string_view root, std::string_view path);
// read_bytes for callers that hand the bytes on as they are: one copy fewer
// of what may be a large photo.
std::optional<std::string> read_raw(std::string_view root, std::string_view path);
void write_bytes(std::string_view root, std::string_view path, std::span<const std::uint8_t> bytes);
std::vector<std::string> list_dirs(std::string_view root, std::string_view path);
std::vector<std::string> list_files(std::string_view root, std::string_view path);
void make_dir(std::string_view root, std::string_view path);
void remove(std::string_view root, std::string_view path);
// Gives the file or folder `from` (everything in it included) the path `to`, in one step and never
// over anything there: a missing `from` or an existing `to` fails with the system's text and
// nothing moves. Folders leading to `to` are made where missing.
void rename(std::string_view root, std::string_view from, std::string_view to);

// The data folder on a phone-style layout: <documents>/案件資料, created on demand.
std::string mobile_data_root();

// The user's documents folder from the given environment values (either may be
// null); nullopt when neither user-dirs.dirs nor HOME says where it is.
std::optional<std::filesystem::path> documents_dir(const char* home, const char* xdg_config_home);

}  // namespace vcm::fs
