#pragma once

// Real temporary folders and small file helpers shared by the tests.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fs/fs_commands.hpp"

namespace vcm::testing {

namespace sfs = std::filesystem;

class TempFolder {
 public:
  explicit TempFolder(const sfs::path& base = sfs::temp_directory_path()) {
    std::string pattern = (base / "vcm-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // Tests may leave folders read-only; give access back before cleaning up.
    std::error_code ec;
    for (auto it = sfs::recursive_directory_iterator(path_, ec); !ec && it != sfs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        sfs::permissions(it->path(), sfs::perms::owner_all, sfs::perm_options::add, ec);
    }
    sfs::remove_all(path_, ec);
  }

  const sfs::path& path() const { return path_; }
  sfs::path operator/(std::string_view relative) const { return path_ / relative; }
  std::string str() const { return path_.string(); }

 private:
  sfs::path path_;
};

// Restores an environment variable when the test ends.
class EnvOverride {
 public:
  explicit EnvOverride(const char* name) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  ~EnvOverride() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
  void unset() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline void put_file(const sfs::path& file, std::string_view content) {
  sfs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

inline std::string file_content(const sfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in a folder, hidden ones included: a leftover temporary shows up here.
inline std::set<std::string> all_names(const sfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : sfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The text of the fs::Failure thrown by f, or a marker when none is thrown.
template <class F>
std::string failure_text(F&& f) {
  try {
    f();
  } catch (const fs::Failure& e) {
    return e.what();
  }
  return "<no failure>";
}

inline bool is_os_error_text(const std::string& text) {
  static const std::regex form(R"(^[A-Z][^()]* \(os error [0-9]+\)$)");
  return std::regex_match(text, form);
}

// The form of a save's temporary file: short and random, never named after its target.
inline bool has_temporary_form(const std::string& name) {
  static const std::regex form(R"(^\.vcm-[0-9a-f]{16}\.tmp$)");
  return std::regex_match(name, form);
}

// Back-dates an entry (a link itself, not what it points at) by the given
// seconds; a negative age puts its stamp in the future.
inline void set_age(const sfs::path& entry, long seconds_ago) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec stamp{now.tv_sec - seconds_ago, 0};
  const timespec times[2] = {stamp, stamp};
  if (::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot date " + entry.string());
}

// Permission bits do not bind root, and the setup runs the tests as root: there the
// check runs in a child that has dropped to the unprivileged "nobody" (uid and gid
// 65534) and makes its own folders, its failures reported by its exit status.
// Anyone else runs it in place.
template <class F>
void as_unprivileged_user(F&& check) {
  if (::geteuid() != 0) {
    check();
    return;
  }
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1) << "fork failed";
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    int status = 2;
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody) {
      try {
        check();
        status = ::testing::Test::HasFailure() ? 1 : 0;
      } catch (const std::exception& e) {
        std::printf("unexpected exception: %s\n", e.what());
        status = 1;
      }
    } else {
      std::printf("could not drop to uid %u: %s\n", kNobody, std::strerror(errno));
    }
    std::fflush(stdout);
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged check ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged check failed (its failures are printed above)";
}

}  // namespace vcm::testing
