#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

// A writer process saves large documents over and over and is killed at
// random moments. Whatever the moment, each target afterwards holds exactly
// the last save that finished or the one under way, never part of one, and
// the listings show no temporary file.

constexpr int target_count = 3;
constexpr int save_count = 300;
constexpr int saves_per_writer = 16;

const std::array<std::string, target_count> targets = {"case.json", "photo.jpg", "合約.pdf"};

int target_of(int version) { return version % target_count; }

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// 1 to 4 MB, all of it following from the version, so that any mix of two
// versions or any cut-off copy differs from both.
std::string document(int version) {
  std::uint64_t state = 0x5eed0000u + static_cast<std::uint64_t>(version);
  const std::size_t size = (1u << 20) + splitmix(state) % (3u << 20);
  const std::string header = "version " + std::to_string(version) + "\n";
  std::string bytes(size, '\0');
  for (std::size_t at = header.size(); at < size; at += sizeof(std::uint64_t)) {
    const std::uint64_t word = splitmix(state);
    std::memcpy(bytes.data() + at, &word, std::min(sizeof word, size - at));
  }
  header.copy(bytes.data(), header.size());
  return bytes;
}

// The version a stored file claims to be, if it starts like a document.
std::optional<int> claimed_version(const std::string& content) {
  if (!content.starts_with("version ")) return std::nullopt;
  const std::size_t end = content.find('\n');
  if (end == std::string::npos || end > 20) return std::nullopt;
  return std::stoi(content.substr(8, end - 8));
}

// Saves versions first, first + 1, … in the child and reports each finished
// one through the pipe; never returns.
[[noreturn]] void write_versions(const std::string& root, int first, int last, int report_fd) {
  for (int version = first; version <= last; ++version) {
    const std::string bytes = document(version);
    try {
      fs::write_bytes(root, "docs/" + targets[target_of(version)],
                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (...) {
      ::_exit(2);
    }
    if (::write(report_fd, &version, sizeof version) != sizeof version) ::_exit(3);
  }
  ::_exit(0);
}

struct Round {
  int last_finished;                 // -1 before any save finished
  std::optional<int> under_way;      // the save the kill may have caught
  std::chrono::nanoseconds elapsed;  // from the start of the writer to its end
};

// One writer from version first on, killed after it has reported a random
// number of saves and a random pause.
Round run_writer(const std::string& root, int first, int last, std::mt19937& random,
                 std::chrono::nanoseconds pause_limit) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(report[0]);
    write_versions(root, first, last, report[1]);
  }
  ::close(report[1]);

  Round round{first - 1, std::nullopt, {}};
  auto read_report = [&] {
    int version = 0;
    if (::read(report[0], &version, sizeof version) != sizeof version) return false;
    round.last_finished = version;
    return true;
  };
  const int wait_for = std::uniform_int_distribution<int>(0, 3)(random);
  for (int i = 0; i < wait_for && read_report(); ++i) {
  }
  const long pause = std::uniform_int_distribution<long>(0, pause_limit.count())(random);
  const timespec delay{pause / 1'000'000'000, pause % 1'000'000'000};
  ::nanosleep(&delay, nullptr);
  ::kill(pid, SIGKILL);

  int status = 0;
  ::waitpid(pid, &status, 0);
  round.elapsed = std::chrono::steady_clock::now() - started;
  while (read_report()) {
  }
  ::close(report[0]);

  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!killed && !done) throw std::runtime_error("writer failed with status " + std::to_string(status));
  if (round.last_finished < last) round.under_way = round.last_finished + 1;
  return round;
}

// A killed process leaves the same traces on any file system; in memory the
// flushes of a few hundred large saves do not take most of the test's time.
sfs::path fast_temp_base() {
  std::error_code ec;
  const sfs::space_info space = sfs::space("/dev/shm", ec);
  if (!ec && space.available >= (64u << 20) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return sfs::temp_directory_path();
}

TEST(CrashDuringSaves, EveryTargetIsWholeAndNoTemporaryIsListed) {
  TempFolder tmp(fast_temp_base());
  const std::string root = tmp.str();
  const sfs::path docs = tmp / "docs";
  // Listed before the first save may have made it.
  sfs::create_directory(docs);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  // The last finished version of each target; -1 for none yet.
  std::array<int, target_count> finished;
  finished.fill(-1);
  int next = 0;
  std::set<std::string> leftovers_seen;
  // About two saves' time, so that kills fall before, inside and after a save.
  std::chrono::nanoseconds pause_limit = std::chrono::milliseconds(40);

  while (next < save_count) {
    const int last = std::min(next + saves_per_writer, save_count) - 1;
    const Round round = run_writer(root, next, last, random, pause_limit);
    for (int version = next; version <= round.last_finished; ++version) finished[target_of(version)] = version;
    if (round.last_finished >= next)
      pause_limit = 2 * round.elapsed / (round.last_finished - next + 1) + std::chrono::milliseconds(1);

    for (int t = 0; t < target_count; ++t) {
      SCOPED_TRACE(targets[t]);
      const bool may_be_new = round.under_way && target_of(*round.under_way) == t;
      const std::optional<std::string> content = fs::read_raw(root, "docs/" + targets[t]);
      if (!content) {
        ASSERT_EQ(finished[t], -1) << "a finished save is gone";
        continue;
      }
      const std::optional<int> version = claimed_version(*content);
      ASSERT_TRUE(version) << "not a whole document";
      ASSERT_TRUE(*version == finished[t] || (may_be_new && *version == *round.under_way))
          << "holds version " << *version << ", last finished " << finished[t];
      ASSERT_TRUE(*content == document(*version)) << "version " << *version << " is not whole";
    }

    // Besides the targets only temporaries are left, and the listing shows
    // none of them. Made old, they are cleared by that same listing, which
    // also keeps a few hundred kills from filling the folder.
    const auto is_target = [](const std::string& name) {
      return std::find(targets.begin(), targets.end(), name) != targets.end();
    };
    for (const std::string& name : all_names(docs)) {
      if (is_target(name)) continue;
      ASSERT_TRUE(has_temporary_form(name)) << name;
      leftovers_seen.insert(name);
      set_age(docs / name, 2 * 60 * 60);
    }
    for (const std::string& name : fs::list_files(root, "docs")) ASSERT_TRUE(is_target(name)) << name;
    for (const std::string& name : all_names(docs)) ASSERT_TRUE(is_target(name)) << name << " was not cleared";

    // A kill while the next save was under way repeats it; it may already be in place.
    next = round.last_finished + 1;
  }
  RecordProperty("temporaries_left_by_kills", static_cast<int>(leftovers_seen.size()));
}

}  // namespace
}  // namespace vcm::testing
