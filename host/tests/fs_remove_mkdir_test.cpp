/*
 * Checks fs::remove and fs::make_dir on real folders. Removal takes a whole tree, accepts an entry
 * that is already gone, stops at links and refuses the data folder itself. make_dir creates the
 * missing levels and leaves an existing folder alone. Tests of a refusal or failure also look at
 * the disk afterwards, since an error alone would not show that the content survived.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

TEST(Remove, FolderGoesWithEverythingBeneath) {
  TempFolder tmp;
  put_file(tmp / "cases/0001/case.json", "{}");
  // A hidden file has to go as well, because a folder that still holds one can't be removed.
  put_file(tmp / "cases/0001/photos/.hidden", "x");
  put_file(tmp / "cases/0002/case.json", "{}");
  fs::remove(tmp.str(), "cases/0001");
  EXPECT_EQ(all_names(tmp / "cases"), std::set<std::string>{"0002"});
}

TEST(Remove, SingleFile) {
  TempFolder tmp;
  put_file(tmp / "a.txt", "x");
  put_file(tmp / "b.txt", "x");
  fs::remove(tmp.str(), "a.txt");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"b.txt"});
}

TEST(Remove, MissingEntrySucceeds) {
  TempFolder tmp;
  EXPECT_NO_THROW(fs::remove(tmp.str(), "missing.txt"));
  EXPECT_NO_THROW(fs::remove(tmp.str(), "no/such/folder"));
  // Even a missing data folder makes removal succeed, as there is nothing left to remove.
  EXPECT_NO_THROW(fs::remove((tmp / "no_root").string(), "x"));
}

// Removing a link must never reach what it points at.
TEST(Remove, LinkGoesButTargetStays) {
  TempFolder tmp;
  put_file(tmp / "elsewhere/keep.txt", "keep");
  sfs::create_directory(tmp / "data");
  sfs::create_directory_symlink(tmp / "elsewhere", tmp / "data/dir_link");
  sfs::create_symlink(tmp / "elsewhere/keep.txt", tmp / "data/file_link");

  const std::string root = (tmp / "data").string();
  // The name refers to a link to a folder. Treating it as a folder and emptying it first would
  // delete keep.txt.
  fs::remove(root, "dir_link");
  fs::remove(root, "file_link");
  EXPECT_TRUE(all_names(tmp / "data").empty());
  EXPECT_EQ(file_content(tmp / "elsewhere/keep.txt"), "keep");
}

TEST(Remove, DanglingLinkGoes) {
  TempFolder tmp;
  sfs::create_directory(tmp / "data");
  sfs::create_symlink(tmp / "gone", tmp / "data/dangling");
  // A check that follows the link would find nothing and take the entry for missing, so removal
  // has to look at the link itself.
  fs::remove((tmp / "data").string(), "dangling");
  EXPECT_TRUE(all_names(tmp / "data").empty());
}

// The folder's own links go with it; what they point at outside stays.
TEST(Remove, FolderWithLinksOutLeavesTheirTargets) {
  TempFolder tmp;
  put_file(tmp / "elsewhere/keep.txt", "keep");
  put_file(tmp / "data/cases/0001/case.json", "{}");
  // This link lies inside the tree being removed. The descent must delete it as an entry and not
  // enter it.
  sfs::create_directory_symlink(tmp / "elsewhere", tmp / "data/cases/0001/photos");
  sfs::create_symlink(tmp / "elsewhere/keep.txt", tmp / "data/cases/0001/scan.pdf");
  fs::remove((tmp / "data").string(), "cases/0001");
  EXPECT_TRUE(all_names(tmp / "data/cases").empty());
  EXPECT_EQ(all_names(tmp / "elsewhere"), std::set<std::string>{"keep.txt"});
}

class RemoveDataFolder : public ::testing::TestWithParam<const char*> {};

// Any spelling that comes down to the data folder must be refused before the first entry is
// deleted, so both the names and a nested file are checked.
TEST_P(RemoveDataFolder, IsRefusedAndTouchesNothing) {
  TempFolder tmp;
  put_file(tmp / "data/settings.json", "{}");
  put_file(tmp / "data/cases/0001/case.json", "{}");
  const std::string text = failure_text([&] { fs::remove((tmp / "data").string(), GetParam()); });
  EXPECT_EQ(text, "cannot remove the data folder itself");
  // The page reads "outside" as a path error: this is none.
  EXPECT_EQ(text.find("outside"), std::string::npos);
  EXPECT_EQ(all_names(tmp / "data"), (std::set<std::string>{"cases", "settings.json"}));
  EXPECT_EQ(file_content(tmp / "data/cases/0001/case.json"), "{}");
}

// Once dots and slashes are dropped, each of these has no name left and means the root.
INSTANTIATE_TEST_SUITE_P(Paths, RemoveDataFolder, ::testing::Values("", ".", "./", ".//", "./.", "././/"));

TEST(Remove, DataFolderThatIsALinkIsRefusedToo) {
  TempFolder tmp;
  put_file(tmp / "real/settings.json", "{}");
  sfs::create_directory_symlink(tmp / "real", tmp / "data");
  // The refusal must protect both the link and the folder behind it, so both are checked.
  EXPECT_EQ(failure_text([&] { fs::remove((tmp / "data").string(), "."); }), "cannot remove the data folder itself");
  EXPECT_EQ(file_content(tmp / "real/settings.json"), "{}");
  EXPECT_TRUE(sfs::is_symlink(tmp / "data"));
}

TEST(Remove, FailureGivesSystemText) {
  as_unprivileged_user([] {
    TempFolder tmp;
    put_file(tmp / "locked/a.txt", "x");
    // 0555 allows reading and entering the folder but not writing to it. Deleting a file needs
    // write permission on its folder, not on the file, and the check below can still see a.txt.
    sfs::permissions(tmp / "locked", sfs::perms(0555));
    EXPECT_EQ(failure_text([&] { fs::remove(tmp.str(), "locked/a.txt"); }), "Permission denied (os error 13)");
    EXPECT_TRUE(sfs::exists(tmp / "locked/a.txt"));
  });
}

TEST(MakeDir, CreatesAncestorsAndAcceptsExistingFolder) {
  TempFolder tmp;
  const std::string root = (tmp / "data").string();
  sfs::create_directory(root);
  fs::make_dir(root, "cases/0001/photos");
  EXPECT_TRUE(sfs::is_directory(tmp / "data/cases/0001/photos"));

  put_file(tmp / "data/cases/0001/case.json", "{}");
  // Asking for a folder that exists is no error and must keep what is in it.
  fs::make_dir(root, "cases/0001");
  EXPECT_EQ(file_content(tmp / "data/cases/0001/case.json"), "{}");
}

TEST(MakeDir, FileInTheWayFailsWithSystemText) {
  TempFolder tmp;
  put_file(tmp / "taken", "file");
  // The file stands in the way once as the last level and once as an ancestor. The system may
  // report these differently, so only the form of the message is checked.
  for (const char* path : {"taken", "taken/below"}) {
    const std::string text = failure_text([&] { fs::make_dir(tmp.str(), path); });
    EXPECT_TRUE(is_os_error_text(text)) << path << ": " << text;
  }
  EXPECT_EQ(file_content(tmp / "taken"), "file");
}

}  // namespace
}  // namespace vcm::testing
