/*
 * Checks fs::rename directly and then as the command fs_rename sent through bridge::dispatch. A
 * rename moves an entry with all its content, never replaces an existing target, and keeps both
 * paths inside the data folder. Refused renames are followed by a look at the files, which must
 * still be in their old place. The last test adds the bridge's own condition that the folder was
 * opened first.
 */
#include <gtest/gtest.h>

#include "bridge/dispatch.hpp"
#include "test_support.hpp"

namespace vcm::testing {
namespace {

// A case that moved to another customer: its folder takes the new name with every file in it.
TEST(Rename, FolderMovesWithEverythingBeneath) {
  TempFolder tmp;
  put_file(tmp / "cases/0001_王/case.json", "{}");
  put_file(tmp / "cases/0001_王/photos/窗.jpg", "jpg");
  put_file(tmp / "cases/0001_王/attachments/.hidden", "x");
  put_file(tmp / "cases/0002_王/case.json", "{}");
  fs::rename(tmp.str(), "cases/0001_王", "cases/0001_李");
  EXPECT_EQ(all_names(tmp / "cases"), (std::set<std::string>{"0001_李", "0002_王"}));
  EXPECT_EQ(file_content(tmp / "cases/0001_李/case.json"), "{}");
  EXPECT_EQ(file_content(tmp / "cases/0001_李/photos/窗.jpg"), "jpg");
  EXPECT_EQ(file_content(tmp / "cases/0001_李/attachments/.hidden"), "x");
}

TEST(Rename, NeverReplacesWhatIsThere) {
  TempFolder tmp;
  put_file(tmp / "cases/a/case.json", "A");
  put_file(tmp / "cases/b/case.json", "B");
  // The empty folder is the telling case. An ordinary POSIX rename fails on a folder with content
  // but silently replaces an empty one, so refusing it takes a separate guard.
  sfs::create_directories(tmp / "cases/empty");
  for (const char* to : {"cases/b", "cases/empty"}) {
    const std::string text = failure_text([&] { fs::rename(tmp.str(), "cases/a", to); });
    EXPECT_TRUE(is_os_error_text(text)) << text;
    // 17 is EEXIST. Both targets must give the same code, whether or not they hold anything.
    EXPECT_NE(text.find("(os error 17)"), std::string::npos) << text;
  }
  EXPECT_EQ(file_content(tmp / "cases/a/case.json"), "A");
  EXPECT_EQ(file_content(tmp / "cases/b/case.json"), "B");
}

TEST(Rename, NothingToRenameFailsAndMakesNothing) {
  TempFolder tmp;
  sfs::create_directories(tmp / "cases");
  const std::string text = failure_text([&] { fs::rename(tmp.str(), "cases/none", "cases/new"); });
  // 2 is ENOENT, the plain answer for a source that is missing.
  EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
  EXPECT_TRUE(all_names(tmp / "cases").empty());
}

TEST(Rename, PathsAreConfinedToTheFolder) {
  TempFolder tmp;
  put_file(tmp / "data/cases/a/case.json", "A");
  const std::string root = (tmp / "data").string();
  EXPECT_EQ(failure_text([&] { fs::rename(root, "cases/a", "../a"); }), "path outside root");
  // This path leaves the data folder and comes back to an entry that really exists, and is refused
  // all the same.
  EXPECT_EQ(failure_text([&] { fs::rename(root, "../data/cases/a", "cases/b"); }), "path outside root");
  EXPECT_EQ(failure_text([&] { fs::rename(root, "", "cases/b"); }), "cannot rename the data folder itself");
  // The target would lie beneath the folder being moved. This has its own message, since neither
  // path leaves the root.
  EXPECT_EQ(failure_text([&] { fs::rename(root, "cases/a", "cases/a/b"); }), "cannot move a folder into itself");
  EXPECT_EQ(file_content(tmp / "data/cases/a/case.json"), "A");
  EXPECT_EQ(all_names(tmp / "data/cases"), std::set<std::string>{"a"});
}

// A link in the data folder is renamed as a link; what it points at outside stays where it is.
TEST(Rename, LinkIsRenamedNotFollowed) {
  TempFolder tmp;
  put_file(tmp / "elsewhere/keep.txt", "keep");
  sfs::create_directories(tmp / "data/cases");
  sfs::create_directory_symlink(tmp / "elsewhere", tmp / "data/cases/link");
  fs::rename((tmp / "data").string(), "cases/link", "cases/moved");
  // is_symlink looks at the entry itself, so it proves that the link moved and was not swapped for
  // a copy of its target.
  EXPECT_TRUE(sfs::is_symlink(tmp / "data/cases/moved"));
  EXPECT_EQ(file_content(tmp / "elsewhere/keep.txt"), "keep");
  EXPECT_EQ(all_names(tmp / "elsewhere"), std::set<std::string>{"keep.txt"});
}

// A folder leading out of the data folder through a link is not a way out for a rename either.
TEST(Rename, NotThroughALinkOut) {
  TempFolder tmp;
  put_file(tmp / "elsewhere/secret/keep.txt", "keep");
  put_file(tmp / "data/cases/a/case.json", "A");
  sfs::create_directory_symlink(tmp / "elsewhere", tmp / "data/out");
  const std::string root = (tmp / "data").string();
  // The link is tried as part of the target and then as part of the source. Either would carry
  // files across the border of the data folder, one outwards and one inwards.
  EXPECT_EQ(failure_text([&] { fs::rename(root, "cases/a", "out/a"); }), "path outside root");
  EXPECT_EQ(failure_text([&] { fs::rename(root, "out/secret", "cases/secret"); }), "path outside root");
  EXPECT_EQ(file_content(tmp / "elsewhere/secret/keep.txt"), "keep");
  EXPECT_EQ(file_content(tmp / "data/cases/a/case.json"), "A");
}

TEST(Rename, MissingDataFolderIsNotMade) {
  TempFolder tmp;
  const std::string root = (tmp / "gone").string();
  // The missing root is reported ahead of the missing source, which would otherwise give a system
  // error with code 2.
  EXPECT_EQ(failure_text([&] { fs::rename(root, "cases/a", "cases/b"); }), "data folder not found");
  EXPECT_FALSE(sfs::exists(tmp / "gone"));
}

TEST(Rename, DispatchedAsFsRenameInAnOpenedFolderOnly) {
  TempFolder tmp;
  put_file(tmp / "cases/a/case.json", "A");
  const std::string root = tmp.str();
  const nlohmann::json args = {{"root", root}, {"path", "cases/a"}, {"to", "cases/b"}};
  // Starts with no folder allowed, so the first call must be refused although its arguments are
  // complete and the source exists.
  bridge::OpenFolders folders;
  bridge::Reply reply;
  // The callback writes into the local reply, which is read as soon as dispatch returns. The test
  // therefore relies on the answer arriving before that.
  bridge::dispatch("fs_rename", args, folders, nullptr, [&](bridge::Reply r) { reply = std::move(r); });
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "folder not opened by the user");
  EXPECT_TRUE(sfs::exists(tmp / "cases/a/case.json"));

  // The folder is allowed under the same string that the arguments carry as root, and the
  // identical call now succeeds.
  folders.allow(root);
  bridge::dispatch("fs_rename", args, folders, nullptr, [&](bridge::Reply r) { reply = std::move(r); });
  EXPECT_TRUE(reply.ok) << reply.error;
  // A rename has nothing to report, so success carries a null value.
  EXPECT_TRUE(reply.value.is_null());
  EXPECT_EQ(file_content(tmp / "cases/b/case.json"), "A");

  // Without "to" the command must fail with an error that mentions the key, and cases/b, the
  // result of the previous call, must stay put.
  bridge::dispatch("fs_rename", {{"root", root}, {"path", "cases/b"}}, folders, nullptr,
                   [&](bridge::Reply r) { reply = std::move(r); });
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("to"), std::string::npos) << reply.error;
  EXPECT_TRUE(sfs::exists(tmp / "cases/b/case.json"));
}

}  // namespace
}  // namespace vcm::testing
