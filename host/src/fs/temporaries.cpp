#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/detail.hpp"

namespace vcm::fs::detail {
namespace {

constexpr std::string_view temporary_prefix = ".vcm-";
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_random_digits = 16;

// Older versions named the temporary after its target and the process id.
constexpr std::string_view old_temporary_marker = ".tmp-";

// No save takes this long, so a temporary this old belongs to a writer that died.
constexpr time_t stale_after_seconds = 60 * 60;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t random_bits() {
  std::uint64_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t n = ::getrandom(out + filled, sizeof value - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == sizeof value) return value;

  // No kernel randomness: the clock, the process and a counter still differ
  // between writers, and O_EXCL catches what is left.
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'007u ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
  // splitmix64's finaliser, so that neighbouring inputs give unrelated names.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

}  // namespace

std::string new_temporary_name() {
  static constexpr char digits[] = "0123456789abcdef";
  std::uint64_t bits = random_bits();
  std::string name(temporary_prefix);
  for (std::size_t i = 0; i < temporary_random_digits; ++i, bits >>= 4) name.push_back(digits[bits & 0xf]);
  name += temporary_suffix;
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (name.size() == temporary_prefix.size() + temporary_random_digits + temporary_suffix.size() &&
      name.starts_with(temporary_prefix) && name.ends_with(temporary_suffix)) {
    const std::string_view random = name.substr(temporary_prefix.size(), temporary_random_digits);
    bool all_hex = true;
    for (const char c : random) all_hex = all_hex && is_hex_digit(c);
    if (all_hex) return true;
  }

  // "." + target name + ".tmp-" + process id
  const std::size_t marker = name.rfind(old_temporary_marker);
  if (!name.starts_with('.') || marker == std::string_view::npos || marker < 2) return false;
  const std::string_view pid = name.substr(marker + old_temporary_marker.size());
  if (pid.empty()) return false;
  for (const char c : pid)
    if (!is_digit(c)) return false;
  return true;
}

void remove_stale_temporaries(int dir_fd, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const time_t now = ::time(nullptr);
  for (const std::string& name : names) {
    if (!is_temporary_name(name)) continue;
    struct stat st {};
    // Only a plain file: a folder or a link of that name is not ours.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A stamp from the future (a clock ahead of ours) is left for later.
    if (st.st_mtime > now - stale_after_seconds) continue;
    // Failure only means another computer cleaned up first or we may not.
    ::unlinkat(dir_fd, name.c_str(), 0);
  }
}

void remove_stale_temporaries(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (!dir) {
    ::close(listing);
    return;
  }
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_temporary_name(entry->d_name)) found.emplace_back(entry->d_name);
  }
  remove_stale_temporaries(::dirfd(dir.get()), found);
}

}  // namespace vcm::fs::detail
