#include "update/program_folder.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "update/manifest.hpp"

namespace vcm::update {
namespace {

namespace sfs = std::filesystem;

// A new name beside `folder` ("…/.vossara-case-manager.new-Ab12Cd"), on the same file system,
// so that the moves below are renames.
sfs::path temporary_beside(const sfs::path& folder, const char* what) {
  std::string pattern = (folder.parent_path() / ("." + folder.filename().string() + "." + what + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw Failure("無法在程式資料夾旁準備更新：" + std::string(std::strerror(errno)));
  return pattern;
}

void unpack(const sfs::path& archive, const sfs::path& into) {
  const std::string archive_path = archive.string(), target = into.string();
  std::vector<const char*> argv{"tar", "-xzf", archive_path.c_str(), "-C", target.c_str(), "--no-same-owner", nullptr};
  gint status = 0;
  gchar* errors = nullptr;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, nullptr, &errors, &status, &error);
  const std::string detail = error ? error->message : errors ? errors : "";
  g_clear_error(&error);
  g_free(errors);
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) throw Failure("無法解開更新檔：" + detail);
}

// The unpacked program folder: the one folder the archive holds, or the archive's top itself.
sfs::path program_folder_in(const sfs::path& unpacked, const std::string& program) {
  std::error_code ec;
  if (sfs::is_regular_file(unpacked / program, ec)) return unpacked;
  std::vector<sfs::path> entries;
  for (const auto& entry : sfs::directory_iterator(unpacked, ec)) entries.push_back(entry.path());
  if (entries.size() == 1 && sfs::is_regular_file(entries[0] / program, ec)) return entries[0];
  throw Failure("更新檔裡沒有程式");
}

}  // namespace

int system_rename(const sfs::path& from, const sfs::path& to) { return ::rename(from.c_str(), to.c_str()); }

void replace_program_folder(const sfs::path& folder, const sfs::path& archive, const std::string& program,
                            const Rename& rename) {
  const sfs::path staging = temporary_beside(folder, "new");
  std::error_code ec;
  try {
    unpack(archive, staging);
    const sfs::path fresh = program_folder_in(staging, program);
    struct stat st {};
    if (::stat((fresh / program).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
      throw Failure("更新檔裡的程式無法執行");

    // The aside name is made as an empty folder; rename(2) may replace an empty folder.
    const sfs::path aside = temporary_beside(folder, "old");
    if (rename(folder, aside) != 0) {
      sfs::remove(aside, ec);
      throw Failure("無法移開目前的程式：" + std::string(std::strerror(errno)));
    }
    if (rename(fresh, folder) != 0) {
      const int error = errno;
      // Whatever happened, the old program goes back where it was.
      if (rename(aside, folder) != 0) ::rename(aside.c_str(), folder.c_str());
      throw Failure("無法放入新版程式，已保留目前的版本：" + std::string(std::strerror(error)));
    }
    sfs::remove_all(aside, ec);
  } catch (...) {
    sfs::remove_all(staging, ec);
    throw;
  }
  sfs::remove_all(staging, ec);
}

}  // namespace vcm::update
