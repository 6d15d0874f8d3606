#include "fs/fingerprint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace vcm::fs {
namespace {

constexpr std::array<std::string_view, 4> kDocuments = {"settings.json", "customers.json", "order-library.json",
                                                        "logo.png"};

// Every save renames a new file over the old one, so the inode changes even
// when the bytes and the clock tick are the same as before.
void describe_file(std::string& out, int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
    out += "missing\n";
    return;
  }
  out += std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
         std::to_string(st.st_mtim.tv_nsec) + '\n';
}

// Length first, so that no name can pass for another entry's text.
void put_name(std::string& out, std::string_view name) {
  out += std::to_string(name.size());
  out += ':';
  out += name;
  out += ' ';
}

struct Directory {
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, ::closedir};
  explicit Directory(int dir_fd, const char* name) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    dir.reset(::fdopendir(fd));
    if (!dir) ::close(fd);
  }
  int fd() const { return ::dirfd(dir.get()); }
};

// The folders under cases/, as the page lists them: hidden ones (a sync
// engine's own folders, unfinished saves) and links left out.
std::vector<CaseFolder> list_case_folders(const Directory& cases) {
  std::vector<CaseFolder> folders;
  while (const dirent* entry = ::readdir(cases.dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(cases.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_DIR) folders.push_back({std::string(name), entry->d_ino});
  }
  std::sort(folders.begin(), folders.end(), [](const CaseFolder& a, const CaseFolder& b) { return a.name < b.name; });
  return folders;
}

}  // namespace

std::string folder_fingerprint(const std::filesystem::path& root, std::vector<CaseFolder>& case_folders) {
  case_folders.clear();
  const Directory folder(AT_FDCWD, root.c_str());
  if (!folder.dir) return "no folder\n";

  std::string out = "folder\n";
  for (std::string_view document : kDocuments) {
    put_name(out, document);
    describe_file(out, folder.fd(), std::string(document).c_str());
  }
  const Directory cases(folder.fd(), "cases");
  if (!cases.dir) return out + "no cases\n";

  out += "cases\n";
  case_folders = list_case_folders(cases);
  for (const CaseFolder& c : case_folders) {
    put_name(out, c.name);
    describe_file(out, cases.fd(), (c.name + "/case.json").c_str());
  }
  return out;
}

std::string folder_fingerprint(const std::filesystem::path& root) {
  std::vector<CaseFolder> ignored;
  return folder_fingerprint(root, ignored);
}

}  // namespace vcm::fs
