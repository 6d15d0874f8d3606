#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

// The names of the files created in a folder while it is watched, in order.
// The kernel queues these events inside the creating call, so they are all
// there once a write has returned.
class CreatedNames {
 public:
  explicit CreatedNames(const sfs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0)
      throw std::runtime_error("cannot watch " + folder.string());
  }
  CreatedNames(const CreatedNames&) = delete;
  CreatedNames& operator=(const CreatedNames&) = delete;
  ~CreatedNames() { ::close(fd_); }

  std::vector<std::string> take() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Caps the size of files this process may write, so that a write fails after
// its temporary file exists.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old_;
    capped.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST(WriteText, CreatesMissingFoldersAndStoresTextExactly) {
  TempFolder tmp;
  // A BOM and CRLF must survive: the page decides what a file looks like.
  const std::string text = "\xEF\xBB\xBF{\r\n  \"名稱\": \"王\"\r\n}";
  fs::write_text(tmp.str(), "cases/0001_x/case.json", text);

  EXPECT_EQ(file_content(tmp / "cases/0001_x/case.json"), text);
  EXPECT_EQ(fs::read_text(tmp.str(), "cases/0001_x/case.json"), text);
  EXPECT_EQ(all_names(tmp / "cases/0001_x"), std::set<std::string>{"case.json"});
}

TEST(WriteText, ReplacesLongerContentCompletely) {
  TempFolder tmp;
  fs::write_text(tmp.str(), "a.txt", "a rather long first version");
  fs::write_text(tmp.str(), "a.txt", "short");
  EXPECT_EQ(file_content(tmp / "a.txt"), "short");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"a.txt"});
}

// A data folder that is gone is a dropped drive: writing would make a second data set there.
TEST(WriteFailure, MissingDataFolderIsNeverCreated) {
  TempFolder tmp;
  put_file(tmp / "a-file", "x");
  for (const std::string root : {(tmp / "gone").string(), (tmp / "gone/deeper").string(), (tmp / "a-file").string()}) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(failure_text([&] { fs::write_text(root, "cases/0001/case.json", "{}"); }), "data folder not found")
        << root;
    EXPECT_EQ(failure_text([&] { fs::write_bytes(root, "cases/0001/photos/a.jpg", bytes); }), "data folder not found")
        << root;
    EXPECT_EQ(failure_text([&] { fs::make_dir(root, "cases/0001"); }), "data folder not found") << root;
  }
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"a-file"});
  EXPECT_EQ(file_content(tmp / "a-file"), "x");
}

TEST(WriteText, DataFolderThroughALinkIsWrittenInto) {
  TempFolder tmp;
  sfs::create_directory(tmp / "mount");
  sfs::create_directory_symlink(tmp / "mount", tmp / "data");
  fs::write_text((tmp / "data").string(), "cases/0001/case.json", "{}");
  EXPECT_EQ(file_content(tmp / "mount/cases/0001/case.json"), "{}");
}

TEST(WriteText, NewFileGetsUsualPermissions) {
  // A temporary made with mkstemp would leave every saved file at 0600.
  TempFolder tmp;
  const mode_t old_mask = ::umask(022);
  fs::write_text(tmp.str(), "a.txt", "x");
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The temporary's name does not grow with the target's: a name at the file
// system's limit of 255 bytes is still stored.
TEST(WriteTemporary, ShortRandomNameBesideTheTarget) {
  TempFolder tmp;
  std::string longest;
  for (int i = 0; i < 85; ++i) longest += "案";
  ASSERT_EQ(longest.size(), 255u);

  CreatedNames created(tmp.path());
  fs::write_text(tmp.str(), longest, "first");
  fs::write_text(tmp.str(), longest, "second");
  const std::vector<std::string> temporaries = created.take();

  ASSERT_EQ(temporaries.size(), 2u);
  for (const std::string& name : temporaries) EXPECT_TRUE(has_temporary_form(name)) << name;
  EXPECT_NE(temporaries[0], temporaries[1]);
  EXPECT_EQ(file_content(tmp / longest), "second");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{longest});
}

TEST(WriteBytes, StoresEveryByteValue) {
  TempFolder tmp;
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));

  fs::write_bytes(tmp.str(), "photos/scan.bin", bytes);
  const std::string stored = file_content(tmp / "photos/scan.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), bytes);
  EXPECT_EQ(fs::read_bytes(tmp.str(), "photos/scan.bin"), bytes);
}

TEST(WriteBytes, EmptyWriteLeavesAnEmptyFile) {
  TempFolder tmp;
  put_file(tmp / "a.bin", "old");
  fs::write_bytes(tmp.str(), "a.bin", {});
  EXPECT_TRUE(sfs::is_regular_file(tmp / "a.bin"));
  EXPECT_EQ(sfs::file_size(tmp / "a.bin"), 0u);
}

struct BadNameCase {
  const char* label;
  std::string path;
};

void PrintTo(const BadNameCase& c, std::ostream* os) { *os << c.label; }

class WriteInvalidName : public ::testing::TestWithParam<BadNameCase> {};

TEST_P(WriteInvalidName, RefusesWithoutCreatingAnything) {
  TempFolder tmp;
  const std::string& path = GetParam().path;
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), path, "x"); }), "invalid file name");
  EXPECT_EQ(failure_text([&] { fs::write_bytes(tmp.str(), path, {}); }), "invalid file name");
  EXPECT_TRUE(all_names(tmp.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, WriteInvalidName,
                         ::testing::Values(BadNameCase{"empty", ""}, BadNameCase{"dot", "."},
                                           BadNameCase{"dot_slash", "./"}, BadNameCase{"not_utf8", "sub/bad\xFF"}));

// The failure paths of the atomic write: the old file (or folder) stays as it
// was and no temporary is left beside it.

TEST(WriteFailure, RenameOntoFolderLeavesFolderAndNoTemporary) {
  TempFolder tmp;
  put_file(tmp / "taken/inner.txt", "keep");
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "taken", "new"); }), "Is a directory (os error 21)");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(file_content(tmp / "taken/inner.txt"), "keep");
}

TEST(WriteFailure, FailedWriteOfTheDataKeepsOldFileAndNoTemporary) {
  TempFolder tmp;
  put_file(tmp / "a.bin", "old");
  std::string text;
  {
    // Nothing else may write here: the test's own output would be cut too.
    const FileSizeLimit limit(64);
    text = failure_text([&] { fs::write_text(tmp.str(), "a.bin", std::string(4096, 'x')); });
  }
  EXPECT_EQ(text, "File too large (os error 27)");
  EXPECT_EQ(file_content(tmp / "a.bin"), "old");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"a.bin"});
}

TEST(WriteFailure, FileInPlaceOfParentFolder) {
  TempFolder tmp;
  put_file(tmp / "notes", "plain file");
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "notes/a.txt", "x"); }), "Not a directory (os error 20)");
  EXPECT_EQ(file_content(tmp / "notes"), "plain file");
}

TEST(WriteFailure, ReadOnlyFolderKeepsOldFile) {
  as_unprivileged_user([] {
    TempFolder tmp;
    put_file(tmp / "locked/case.json", "old");
    sfs::permissions(tmp / "locked", sfs::perms(0555));
    EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "locked/case.json", "new"); }),
              "Permission denied (os error 13)");
    EXPECT_EQ(file_content(tmp / "locked/case.json"), "old");
    EXPECT_EQ(all_names(tmp / "locked"), std::set<std::string>{"case.json"});
  });
}

}  // namespace
}  // namespace vcm::testing
