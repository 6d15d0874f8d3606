/*
 * Checks what fs::list_files and fs::list_dirs return: their order, what they leave out and how
 * they fail. The Listing fixture fills one folder with names chosen to tell sorting rules apart,
 * while the remaining tests build small trees for links, broken names and permissions. A path that
 * is no folder gives an empty list, but a folder that may not be read is an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

using Names = std::vector<std::string>;

class Listing : public ::testing::Test {
 protected:
  // The files come first because put_file brings the box folder into being; create_directory makes
  // a single level and would fail without it.
  void SetUp() override {
    for (const char* name : {"b.txt", "A.txt", "a.txt", ".hidden", "10", "9", "z.txt", "é.txt", "中文.txt", "案.txt"})
      put_file(tmp / "box" / name, "x");
    for (const char* name : {"b", "B", ".git", "案件", "20", "3"}) sfs::create_directory(tmp / "box" / name);
  }

  TempFolder tmp;
};

TEST_F(Listing, FilesSortedByUtf8BytesWithoutHiddenOnes) {
  // Byte order puts 'é' (C3) after ASCII and CJK (E4, E6) last; a signed
  // comparison would put them first.
  EXPECT_EQ(fs::list_files(tmp.str(), "box"),
            (Names{"10", "9", "A.txt", "a.txt", "b.txt", "z.txt", "é.txt", "中文.txt", "案.txt"}));
}

TEST_F(Listing, FoldersSortedWithoutHiddenOnes) {
  // Digits are compared as bytes, not as numbers, so "20" precedes "3". Capital B (42) likewise
  // sorts before small b (62).
  EXPECT_EQ(fs::list_dirs(tmp.str(), "box"), (Names{"20", "3", "B", "b", "案件"}));
}

TEST_F(Listing, SamePathSpelledDifferently) {
  const Names expected = fs::list_dirs(tmp.str(), "box");
  for (const char* path : {"./box", "box/", "box//", "./box/."})
    EXPECT_EQ(fs::list_dirs(tmp.str(), path), expected) << path;
}

TEST_F(Listing, NotAFolderGivesEmptyList) {
  // The last path runs through a regular file, which the system reports differently from a missing
  // name, yet the result must be the same empty list.
  for (const char* path : {"missing", "box/a.txt", "box/a.txt/below"}) {
    EXPECT_TRUE(fs::list_dirs(tmp.str(), path).empty()) << path;
    EXPECT_TRUE(fs::list_files(tmp.str(), path).empty()) << path;
  }
}

// Links are followed to reach the listed folder, but a link inside it is
// neither a folder nor a file: the page must not wander out through one.
TEST(ListingLinks, LinksAreInNeitherList) {
  TempFolder tmp;
  put_file(tmp / "elsewhere/outer.txt", "x");
  put_file(tmp / "data/real.txt", "x");
  sfs::create_directory(tmp / "data/real_dir");
  sfs::create_directory_symlink(tmp / "elsewhere", tmp / "data/dir_link");
  sfs::create_symlink(tmp / "elsewhere/outer.txt", tmp / "data/file_link.txt");
  sfs::create_symlink(tmp / "nowhere", tmp / "data/dangling");

  const std::string root = (tmp / "data").string();
  // An empty path lists the root itself.
  EXPECT_EQ(fs::list_dirs(root, ""), Names{"real_dir"});
  EXPECT_EQ(fs::list_files(root, ""), Names{"real.txt"});
}

TEST(ListingLinks, LinkedFolderItselfCanBeListed) {
  TempFolder tmp;
  put_file(tmp / "real/inner.txt", "x");
  sfs::create_directory_symlink(tmp / "real", tmp / "link");
  EXPECT_EQ(fs::list_files(tmp.str(), "link"), Names{"inner.txt"});
}

TEST(ListingNames, InvalidUtf8NameGetsReplacementCharacter) {
  TempFolder tmp;
  // FF can't occur in UTF-8 and becomes one U+FFFD, written EF BF BD. In the folder name below, E6
  // A1 is the start of a three-byte character that was cut off, and the two bytes together give a
  // single replacement, not two.
  put_file(tmp / "bad\xFF.txt", "x");
  sfs::create_directory(tmp / "dir\xE6\xA1");
  EXPECT_EQ(fs::list_files(tmp.str(), ""), Names{"bad\xEF\xBF\xBD.txt"});
  EXPECT_EQ(fs::list_dirs(tmp.str(), ""), Names{"dir\xEF\xBF\xBD"});
}

TEST(ListingErrors, UnreadableFolderGivesSystemText) {
  // Permission bits do not stop root, so the check has to run as an ordinary user.
  as_unprivileged_user([] {
    TempFolder tmp;
    sfs::create_directory(tmp / "locked");
    sfs::permissions(tmp / "locked", sfs::perms::none);
    EXPECT_EQ(failure_text([&] { fs::list_files(tmp.str(), "locked"); }), "Permission denied (os error 13)");
    EXPECT_EQ(failure_text([&] { fs::list_dirs(tmp.str(), "locked"); }), "Permission denied (os error 13)");
  });
}

}  // namespace
}  // namespace vcm::testing
