#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

std::string temp_name_for(const std::string& name) { return "." + name + ".tmp-" + std::to_string(::getpid()); }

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

TEST(WriteText, FirstWriteCreatesMissingRootAndParents) {
  TempFolder tmp;
  const std::string root = (tmp / "not/yet/there").string();
  fs::write_text(root, "case.json", "{}");
  EXPECT_EQ(file_content(tmp / "not/yet/there/case.json"), "{}");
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
  const std::string root = (tmp / "root").string();
  const std::string& path = GetParam().path;
  EXPECT_EQ(failure_text([&] { fs::write_text(root, path, "x"); }), "invalid file name");
  EXPECT_EQ(failure_text([&] { fs::write_bytes(root, path, {}); }), "invalid file name");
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

TEST(WriteFailure, TemporaryThatCannotBeOpenedLeavesTargetAlone) {
  TempFolder tmp;
  put_file(tmp / "a.txt", "old");
  sfs::create_directory(tmp / temp_name_for("a.txt"));
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "a.txt", "new"); }), "Is a directory (os error 21)");
  EXPECT_EQ(file_content(tmp / "a.txt"), "old");
}

TEST(WriteFailure, FileInPlaceOfParentFolder) {
  TempFolder tmp;
  put_file(tmp / "notes", "plain file");
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "notes/a.txt", "x"); }), "Not a directory (os error 20)");
  EXPECT_EQ(file_content(tmp / "notes"), "plain file");
}

TEST(WriteFailure, ReadOnlyFolderKeepsOldFile) {
  if (running_as_root()) GTEST_SKIP() << "permission bits do not bind root";
  TempFolder tmp;
  put_file(tmp / "locked/case.json", "old");
  sfs::permissions(tmp / "locked", sfs::perms(0555));
  EXPECT_EQ(failure_text([&] { fs::write_text(tmp.str(), "locked/case.json", "new"); }),
            "Permission denied (os error 13)");
  EXPECT_EQ(file_content(tmp / "locked/case.json"), "old");
  EXPECT_EQ(all_names(tmp / "locked"), std::set<std::string>{"case.json"});
}

}  // namespace
}  // namespace vcm::testing
