// Links in a shared data folder: whoever shares it decides what they say. Through one that stays
// inside, every command works; through one that leads out, none reads, writes or removes anything.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

// Refusals are compared with this whole text, so a system error that happens to stop a command
// does not pass for a refusal.
constexpr std::string_view kOutside = "path outside root";

// Builds a data folder with links that stay inside and links that lead out, next to an outside
// folder whose only file must survive. tmp has to stay the first member, because root and outside
// are initialised from it in order of declaration.
struct Shared {
  TempFolder tmp;
  std::string root = (tmp / "data").string();
  sfs::path outside = tmp / "outside";

  Shared() {
    put_file(outside / "secret.txt", "private");
    put_file(tmp / "data/photos/a.jpg", "photo");
    // A relative target is resolved from the folder that holds the link, so "photos" means
    // data/photos and "../outside" means the folder beside data.
    sfs::create_directory_symlink("photos", tmp / "data/relative_in");
    sfs::create_directory_symlink(tmp / "data/photos", tmp / "data/absolute_in");
    sfs::create_directory_symlink("../outside", tmp / "data/attachments");
    sfs::create_directory_symlink(outside, tmp / "data/absolute_out");
    sfs::create_symlink("../outside/secret.txt", tmp / "data/secret_link.txt");
    // The target begins with a folder that is inside, then climbs out: data/photos/../../outside
    // is the outside folder. Judging a link by the start of its target would let this one through.
    sfs::create_directory_symlink("photos/../../outside", tmp / "data/winding_out");
  }
  std::set<std::string> outside_names() const { return all_names(outside); }
};

TEST(Links, InsideTheFolderAreFollowed) {
  Shared s;
  for (const char* link : {"relative_in", "absolute_in"}) {
    SCOPED_TRACE(link);
    const std::string folder = link;
    EXPECT_TRUE(fs::exists(s.root, folder + "/a.jpg"));
    EXPECT_EQ(fs::read_text(s.root, folder + "/a.jpg"), "photo");
    EXPECT_EQ(fs::list_files(s.root, folder), std::vector<std::string>{"a.jpg"});
    // Changes are made through the link but checked by the real path in photos, which shows that
    // they landed in the target.
    fs::write_text(s.root, folder + "/note.txt", "n");
    fs::make_dir(s.root, folder + "/sub");
    EXPECT_EQ(file_content(s.tmp / "data/photos/note.txt"), "n");
    fs::remove(s.root, folder + "/note.txt");
    fs::remove(s.root, folder + "/sub");
    // Both rounds use the same Shared, so everything added has to be gone again: the next link
    // expects a listing of a.jpg alone.
    EXPECT_EQ(all_names(s.tmp / "data/photos"), std::set<std::string>{"a.jpg"});
  }
}

TEST(Links, LeadingOutAreRefusedByEveryCommand) {
  using Command = std::function<void(const std::string& root, const std::string& folder)>;
  // Every command gets the root and the link's name and builds its own path below the link.
  // Writing is tried on a new name and on an existing file, and make_dir asks for two missing
  // levels, so a folder made before the refusal would show up in outside_names().
  const struct {
    const char* command;
    Command run;
  } commands[] = {
      {"exists", [](auto& r, auto& f) { fs::exists(r, f + "/secret.txt"); }},
      {"read_text", [](auto& r, auto& f) { fs::read_text(r, f + "/secret.txt"); }},
      {"read_bytes", [](auto& r, auto& f) { fs::read_bytes(r, f + "/secret.txt"); }},
      {"list_files", [](auto& r, auto& f) { fs::list_files(r, f); }},
      {"list_dirs", [](auto& r, auto& f) { fs::list_dirs(r, f); }},
      {"write_text", [](auto& r, auto& f) { fs::write_text(r, f + "/new.txt", "x"); }},
      {"write_text over", [](auto& r, auto& f) { fs::write_text(r, f + "/secret.txt", "x"); }},
      {"write_bytes", [](auto& r, auto& f) { fs::write_bytes(r, f + "/new.bin", std::vector<std::uint8_t>{1}); }},
      {"write_document", [](auto& r, auto& f) { fs::write_document(r, f + "/secret.txt", "{}", ""); }},
      {"make_dir", [](auto& r, auto& f) { fs::make_dir(r, f + "/sub/inner"); }},
      {"remove", [](auto& r, auto& f) { fs::remove(r, f + "/secret.txt"); }},
  };
  for (const char* way_out : {"attachments", "absolute_out", "winding_out"}) {
    for (const auto& c : commands) {
      // A new set of folders for each pair keeps damage done by one command from hiding or causing
      // a failure in the next.
      Shared s;
      SCOPED_TRACE(std::string(c.command) + " through " + way_out);
      EXPECT_EQ(failure_text([&] { c.run(s.root, way_out); }), kOutside);
      EXPECT_EQ(s.outside_names(), std::set<std::string>{"secret.txt"});
      EXPECT_EQ(file_content(s.outside / "secret.txt"), "private");
    }
  }
  // A file link is read through, never written through (see below).
  Shared s;
  // The plus sign turns each lambda into a plain function pointer. Without it the three would have
  // different types and the braced list could not be deduced.
  for (auto read : {+[](const std::string& r) { fs::exists(r, "secret_link.txt"); },
                    +[](const std::string& r) { fs::read_text(r, "secret_link.txt"); },
                    +[](const std::string& r) { fs::read_bytes(r, "secret_link.txt"); }}) {
    EXPECT_EQ(failure_text([&] { read(s.root); }), kOutside);
  }
}

// Writing or removing the link's own name changes the link, never what it points at.
TEST(Links, TheLinkItselfIsReplacedOrRemoved) {
  Shared s;
  // The link is the last part of the path here, so a regular file takes over its name. Had the
  // write followed the link, secret.txt would now say "mine", which the last check rules out.
  fs::write_text(s.root, "secret_link.txt", "mine");
  EXPECT_FALSE(sfs::is_symlink(s.tmp / "data/secret_link.txt"));
  EXPECT_EQ(file_content(s.tmp / "data/secret_link.txt"), "mine");
  fs::remove(s.root, "attachments");
  // symlink_status looks at the link itself. Following it would test the outside folder, which is
  // meant to be still there.
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(s.tmp / "data/attachments")));
  EXPECT_EQ(file_content(s.outside / "secret.txt"), "private");
}

// The data folder itself may be a link (to a mount, say); what lies beneath it is then judged
// from where it really is.
TEST(Links, TheDataFolderMayItselfBeALink) {
  Shared s;
  sfs::create_directory_symlink(s.tmp / "data", s.tmp / "mounted");
  const std::string root = (s.tmp / "mounted").string();
  // The path passes through two links, mounted and relative_in, and ends in data/photos. That
  // counts as inside because the real data folder is the measure, not the spelling of root.
  EXPECT_EQ(fs::read_text(root, "relative_in/a.jpg"), "photo");
  EXPECT_EQ(failure_text([&] { fs::read_text(root, "attachments/secret.txt"); }), kOutside);
}

}  // namespace
}  // namespace vcm::testing
