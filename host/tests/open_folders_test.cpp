/*
 * Checks the rule that file commands reach only folders opened for them. OpenFolders holds the
 * folders allowed in this run and, when given a file, the one remembered for the next. The tests
 * take the rule by itself, then the memory file, then dispatch, which has to apply the rule before
 * a command touches the disk.
 */
#include "bridge/open_folders.hpp"

#include <gtest/gtest.h>

#include "bridge/dispatch.hpp"
#include "test_support.hpp"

namespace vcm::bridge {
namespace {

using vcm::testing::failure_text;
using vcm::testing::file_content;
using vcm::testing::put_file;
using vcm::testing::TempFolder;

TEST(OpenFolders, OnlyFoldersAllowedAreReached) {
  OpenFolders folders;
  // Trailing slashes do not count on either side, but otherwise the whole folder must match:
  // neither the subfolder cases nor the parent /srv is opened by this.
  folders.allow("/srv/案件資料/");
  const struct {
    const char* root;
    bool allowed;
  } cases[] = {
      {"/srv/案件資料", true},
      {"/srv/案件資料//", true},
      {"/srv/案件資料/cases", false},
      {"/srv/案件資料/..", false},
      {"/srv", false},
      {"/", false},
      {"srv/案件資料", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(folders.allows(c.root), c.allowed) << c.root;
  EXPECT_EQ(failure_text([&] { folders.require("/etc"); }), "folder not opened by the user");
  // "data" was not allowed either, yet the absolute check answers first.
  EXPECT_EQ(failure_text([&] { folders.require("data"); }), "root must be absolute");
}

TEST(OpenFolders, RemembersOnlyAnAllowedFolderAcrossRuns) {
  TempFolder tmp;
  const auto memory = tmp / "config/data-folder.json";
  {
    // The inner scope ends this object before the second is built, so what the second knows can
    // only come from the file.
    OpenFolders first(memory);
    EXPECT_EQ(first.remembered(), std::nullopt);
    EXPECT_FALSE(first.remember("/srv/elsewhere"));
    first.allow("/srv/案件資料");
    EXPECT_TRUE(first.remember("/srv/案件資料"));
  }
  OpenFolders second(memory);
  EXPECT_EQ(second.remembered(), "/srv/案件資料");
  // The folder remembered is open again without a pick.
  EXPECT_TRUE(second.allows("/srv/案件資料"));
  EXPECT_TRUE(second.remember(std::nullopt));
  // A new object reads the file again, which shows that forgetting reached the disk.
  EXPECT_EQ(OpenFolders(memory).remembered(), std::nullopt);
  // Still open for this run, only not remembered.
  EXPECT_TRUE(second.allows("/srv/案件資料"));
}

TEST(OpenFolders, AMemoryOfAnythingButAnAbsoluteFolderIsNoMemory) {
  for (const char* text : {"", "{", R"({"dataFolder": "relative"})", R"({"dataFolder": 7})", R"(["/srv"])"}) {
    TempFolder tmp;
    put_file(tmp / "data-folder.json", text);
    const OpenFolders folders(tmp / "data-folder.json");
    EXPECT_EQ(folders.remembered(), std::nullopt) << text;
    // A memory that cannot be used must not open a folder either.
    EXPECT_TRUE(folders.all().empty()) << text;
  }
}

// Every file command goes through the rule, and the phone's own folder is opened by asking for it.
TEST(OpenFolders, DispatchRefusesEveryFileCommandElsewhere) {
  TempFolder tmp;
  put_file(tmp / "secret.txt", "private");
  OpenFolders folders;
  const std::string root = tmp.str();
  for (const char* cmd :
       {"fs_exists", "fs_read_text", "fs_read_bytes", "fs_list_dirs", "fs_list_files", "fs_mkdir", "fs_remove"}) {
    Reply reply;
    // The reply is read as soon as dispatch returns, so a refusal has to be delivered within the
    // call.
    dispatch(cmd, {{"root", root}, {"path", "secret.txt"}}, folders, nullptr, [&](Reply r) { reply = std::move(r); });
    EXPECT_FALSE(reply.ok) << cmd;
    EXPECT_EQ(reply.error, "folder not opened by the user") << cmd;
  }
  Reply reply;
  dispatch("fs_write_text", {{"root", root}, {"path", "secret.txt"}, {"text", "x"}}, folders, nullptr,
           [&](Reply r) { reply = std::move(r); });
  EXPECT_EQ(reply.error, "folder not opened by the user");
  EXPECT_EQ(file_content(tmp / "secret.txt"), "private");

  // Only the list of folders changes here; the same root and path now succeed, so the refusals
  // above did not come from bad arguments.
  folders.allow(root);
  dispatch("fs_read_text", {{"root", root}, {"path", "secret.txt"}}, folders, nullptr,
           [&](Reply r) { reply = std::move(r); });
  EXPECT_EQ(reply.value, "private");
}

}  // namespace
}  // namespace vcm::bridge
