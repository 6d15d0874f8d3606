/*
 * Checks saving a document on condition that it is still the version the caller read, recognised
 * by its updatedAt stamp. The WriteDocument tests make the whole call. The SwapInDocument tests
 * enter at the later swap step with a temporary already written, so a version arriving after the
 * check can be staged without any timing. Folder listings are compared as well as contents,
 * because a leftover temporary or a conflict copy shows up as an extra name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fs/detail.hpp"
#include "test_support.hpp"

namespace vcm::testing {
namespace {

// The three versions are stamped an hour apart: read at 02:00, another's at 03:00, ours at 04:00.
// Ours being the latest does not let it win; what counts is whether the file still carries the
// stamp that was read.
const std::string kRead = R"({"customers":[],"updatedAt":"2026-09-10T02:00:00.000Z"})";
const std::string kNewer = R"({"customers":[{"id":"c"}],"updatedAt":"2026-09-10T03:00:00.000Z"})";
const std::string kMine = R"({"customers":[{"id":"m"}],"updatedAt":"2026-09-10T04:00:00.000Z"})";
// Must stay equal to the updatedAt inside kRead, or the test that replaces the version read would
// be refused.
constexpr std::string_view kReadStamp = "2026-09-10T02:00:00.000Z";

// A temporary already written beside the document, as write_temporary leaves it.
fs::detail::Temporary temporary(const TempFolder& tmp, const std::string& name, const std::string& text) {
  put_file(tmp / name, text);
  // O_PATH gives a descriptor that only locates the folder, which is enough for calls that take a
  // folder descriptor and a name.
  return {fs::Descriptor(::open(tmp.str().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), name};
}

std::set<std::string> conflict_copies(const sfs::path& folder) {
  std::set<std::string> found;
  for (const std::string& name : all_names(folder))
    if (name.starts_with("customers (conflicted copy ")) found.insert(name);
  return found;
}

TEST(WriteDocument, ReplacesTheVersionItRead) {
  TempFolder tmp;
  put_file(tmp / "customers.json", kRead);
  fs::write_document(tmp.str(), "customers.json", kMine, kReadStamp);
  EXPECT_EQ(file_content(tmp / "customers.json"), kMine);
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"customers.json"});
}

TEST(WriteDocument, MakesTheFirstOne) {
  TempFolder tmp;
  // Neither cases nor 0001 exists yet: folders below the data folder are made on the way, unlike
  // the data folder itself.
  fs::write_document(tmp.str(), "cases/0001/case.json", kMine, "");
  EXPECT_EQ(file_content(tmp / "cases/0001/case.json"), kMine);
  EXPECT_EQ(all_names(tmp / "cases/0001"), std::set<std::string>{"case.json"});
}

// Another computer's version arrived after the page read the document: refused, untouched.
TEST(WriteDocument, RefusesOverANewerVersion) {
  TempFolder tmp;
  put_file(tmp / "customers.json", kNewer);
  EXPECT_EQ(failure_text([&] { fs::write_document(tmp.str(), "customers.json", kMine, kReadStamp); }),
            "document changed since it was read");
  EXPECT_EQ(file_content(tmp / "customers.json"), kNewer);
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"customers.json"});
}

TEST(WriteDocument, MissingDataFolderIsNeverCreated) {
  TempFolder tmp;
  const std::string root = (tmp / "gone").string();
  EXPECT_EQ(failure_text([&] { fs::write_document(root, "customers.json", kMine, ""); }), "data folder not found");
  EXPECT_TRUE(all_names(tmp.path()).empty());
}

// A version that came in between the check and the swap: the swap displaces it, and it stays
// beside the document as a conflict copy, the way a sync engine keeps one.
TEST(SwapInDocument, KeepsADisplacedNewerVersionAsAConflictCopy) {
  TempFolder tmp;
  put_file(tmp / "customers.json", kNewer);
  // The file holds the 03:00 version while the stamp passed is 02:00, so the displaced text must
  // be kept.
  fs::detail::swap_in_document(temporary(tmp, ".mine.tmp", kMine), "customers.json", kReadStamp);
  EXPECT_EQ(file_content(tmp / "customers.json"), kMine);
  const std::set<std::string> copies = conflict_copies(tmp.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(file_content(tmp / *copies.begin()), kNewer);
  // Two names, the document and its copy, leave no room for a remaining .mine.tmp.
  EXPECT_EQ(all_names(tmp.path()).size(), 2u);

  // A second one beside the first gets a name of its own.
  put_file(tmp / "customers.json", kNewer);
  // The first copy is still there, so reusing its name would overwrite it and leave the count at
  // one.
  fs::detail::swap_in_document(temporary(tmp, ".again.tmp", kMine), "customers.json", kReadStamp);
  EXPECT_EQ(conflict_copies(tmp.path()).size(), 2u);
}

// A displaced file is dropped when its stamp equals the one read, and also when no stamp can be
// found in it, as in the last two cases.
TEST(SwapInDocument, DropsTheDisplacedVersionItRead) {
  const struct {
    const char* what;
    std::string displaced;
  } cases[] = {
      {"the version read", kRead},
      {"not JSON", "{\"customers\": [half"},
      {"no stamp", R"({"customers":[]})"},
  };
  for (const auto& c : cases) {
    TempFolder tmp;
    put_file(tmp / "customers.json", c.displaced);
    fs::detail::swap_in_document(temporary(tmp, ".mine.tmp", kMine), "customers.json", kReadStamp);
    EXPECT_EQ(file_content(tmp / "customers.json"), kMine) << c.what;
    EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"customers.json"}) << c.what;
  }
}

}  // namespace
}  // namespace vcm::testing
