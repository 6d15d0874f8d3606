/*
 * Checks the text that folder_fingerprint derives from a data folder: it must differ after some
 * changes on disk and stay equal after others. The tests build a small folder under a TempFolder,
 * take the fingerprint, alter the files and compare the two texts. The second argument, where
 * given, receives the case folders found, and that list is checked for content, order and
 * clearing. Missing, malformed and unreadable folders must yield a text as well, not an exception.
 */
#include "fs/fingerprint.hpp"

#include <functional>
#include <vector>

#include "test_support.hpp"

namespace vcm::fs {
namespace {

using testing::put_file;
using testing::TempFolder;
namespace sfs = std::filesystem;

// A set-up data folder with one case that has a photo.
sfs::path make_data_folder(const TempFolder& tmp) {
  const sfs::path root = tmp / "data";
  put_file(root / "settings.json", R"({"shop":"窗簾行"})");
  put_file(root / "customers.json", "[]");
  put_file(root / "cases/0001_王/case.json", R"({"title":"王公館"})");
  // With photos/ already present, the row that adds door.jpg touches only that subfolder and not
  // the entries of the case folder itself.
  put_file(root / "cases/0001_王/photos/window.jpg", "jpeg");
  return root;
}

// Another computer's save: the same bytes and the same modification time, yet
// a new file renamed over the old one.
void replace_by_rename(const sfs::path& file) {
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  // Same folder as the target, so the rename stays within one file system and can replace the file
  // in one step.
  const sfs::path temporary = file.parent_path() / ".vcm-0123456789abcdef.tmp";
  // The copy is written while the old file still exists, so the two cannot share an inode number.
  put_file(temporary, testing::file_content(file));
  // Index 0 is the access time and index 1 the modification time. They are set after the write,
  // which would otherwise leave a fresh modification time.
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
  sfs::rename(temporary, file);
}

TEST(Fingerprint, ChangesExactlyWhenWhatThePageShowsChanges) {
  const struct {
    const char* what;
    // Left empty when the folder from make_data_folder is already the first state.
    std::function<void(const sfs::path& root)> before;  // brings the folder to its first state
    std::function<void(const sfs::path& root)> change;
    // Whether the fingerprint must differ. The false rows that add an entry to a folder also alter
    // that folder's own modification time, so a fingerprint built on folder times would fail them.
    bool seen;
  } cases[] = {
      {"a save's temporary appears in the data folder",
       {},
       [](const sfs::path& root) { put_file(root / ".vcm-0123456789abcdef.tmp", "{}"); },
       false},
      {"a save's temporary appears in cases",
       {},
       [](const sfs::path& root) { put_file(root / "cases/.vcm-0123456789abcdef.tmp", "{}"); },
       false},
      {"a save's temporary appears in a case folder",
       {},
       [](const sfs::path& root) { put_file(root / "cases/0001_王/.vcm-0123456789abcdef.tmp", "{}"); },
       false},
      {"a photo is added",
       {},
       [](const sfs::path& root) { put_file(root / "cases/0001_王/photos/door.jpg", "jpeg"); },
       false},
      {"an attachment is added",
       {},
       [](const sfs::path& root) { put_file(root / "cases/0001_王/attachments/plan.pdf", "pdf"); },
       false},
      {"a sync engine's hidden folder appears in cases",
       {},
       [](const sfs::path& root) { sfs::create_directories(root / "cases/.stversions"); },
       false},
      {"a plain file appears in cases",
       {},
       [](const sfs::path& root) { put_file(root / "cases/notes.txt", "x"); },
       false},
      {"case.json is replaced by a rename",
       {},
       [](const sfs::path& root) { replace_by_rename(root / "cases/0001_王/case.json"); },
       true},
      {"case.json is removed", {}, [](const sfs::path& root) { sfs::remove(root / "cases/0001_王/case.json"); }, true},
      {"a case folder is added",
       {},
       [](const sfs::path& root) { sfs::create_directories(root / "cases/0002_李"); },
       true},
      {"a case folder is removed", {}, [](const sfs::path& root) { sfs::remove_all(root / "cases/0001_王"); }, true},
      {"a case folder is renamed",
       {},
       [](const sfs::path& root) { sfs::rename(root / "cases/0001_王", root / "cases/0001_王先生"); },
       true},
      {"settings.json is rewritten",
       {},
       [](const sfs::path& root) { put_file(root / "settings.json", R"({"shop":"窗簾與寢具行"})"); },
       true},
      {"settings.json is replaced by a rename",
       {},
       [](const sfs::path& root) { replace_by_rename(root / "settings.json"); },
       true},
      {"customers.json is rewritten",
       {},
       [](const sfs::path& root) { put_file(root / "customers.json", R"([{"name":"王"}])"); },
       true},
      {"the order library appears",
       {},
       [](const sfs::path& root) { put_file(root / "order-library.json", "[]"); },
       true},
      {"the logo appears", {}, [](const sfs::path& root) { put_file(root / "logo.png", "png"); }, true},
      {"the cases folder goes away", {}, [](const sfs::path& root) { sfs::remove_all(root / "cases"); }, true},
      {"the data folder is renamed away",
       {},
       [](const sfs::path& root) { sfs::rename(root, root.parent_path() / "data-away"); },
       true},
      {"the data folder comes back", [](const sfs::path& root) { sfs::rename(root, root.parent_path() / "data-away"); },
       [](const sfs::path& root) { sfs::rename(root.parent_path() / "data-away", root); }, true},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so no change carries over into the next.
    TempFolder tmp;
    const sfs::path root = make_data_folder(tmp);
    // Calling an empty std::function throws, hence the check.
    if (c.before) c.before(root);
    const std::string before = folder_fingerprint(root);
    c.change(root);
    // One comparison covers both directions: a missed change fails a true row, a needless
    // difference fails a false one.
    EXPECT_EQ(folder_fingerprint(root) != before, c.seen) << c.what;
  }
}

TEST(Fingerprint, SameFolderSameText) {
  TempFolder tmp;
  const sfs::path root = make_data_folder(tmp);
  EXPECT_EQ(folder_fingerprint(root), folder_fingerprint(root));
}

TEST(Fingerprint, HandsBackTheCaseFoldersByName) {
  TempFolder tmp;
  const sfs::path root = make_data_folder(tmp);
  // Created after 0001_王 yet expected before it, so creation order cannot pass for name order.
  sfs::create_directories(root / "cases/0000_陳");
  sfs::create_directories(root / "cases/.stversions");
  put_file(root / "cases/readme.txt", "x");
  // The link leads to a real directory, so a check that follows links would list it as a case.
  sfs::create_directory_symlink(tmp.path(), root / "cases/0003_link");

  std::vector<CaseFolder> folders;
  folder_fingerprint(root, folders);
  std::vector<std::string> names;
  for (const CaseFolder& f : folders) {
    names.push_back(f.name);
    EXPECT_NE(f.inode, 0u) << f.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0000_陳", "0001_王"}));
}

TEST(Fingerprint, NeverThrows) {
  TempFolder tmp;
  put_file(tmp / "file-root", "x");
  put_file(tmp / "cases-is-a-file/cases", "x");
  // The stale entry shows that the list is emptied even when the root does not exist; the later
  // roots start from the list the previous call left.
  std::vector<CaseFolder> folders{{"stale", 1}};
  for (const sfs::path& root : {tmp / "missing", tmp / "file-root", tmp / "cases-is-a-file", sfs::path()}) {
    EXPECT_NO_THROW(folder_fingerprint(root, folders)) << root;
    EXPECT_TRUE(folders.empty()) << root;
  }
  EXPECT_EQ(folder_fingerprint(tmp / "missing"), folder_fingerprint(tmp / "file-root"));
}

TEST(Fingerprint, UnreadableEntriesCountAsMissing) {
  // Permission bits do not hold back root, for whom the locked folder would stay readable.
  testing::as_unprivileged_user([] {
    TempFolder tmp;
    const sfs::path root = tmp / "data";
    put_file(root / "cases/0001_王/case.json", "{}");
    const std::string readable = folder_fingerprint(root);
    sfs::permissions(root / "cases", sfs::perms::none);
    // Declared outside because EXPECT_NO_THROW runs its statement in a block of its own.
    std::string locked;
    EXPECT_NO_THROW(locked = folder_fingerprint(root));
    EXPECT_NE(locked, readable);
    // Access is restored first, since remove_all has to list and empty the folder before deleting
    // it.
    sfs::permissions(root / "cases", sfs::perms::owner_all);
    sfs::remove_all(root / "cases");
    // A locked cases folder gives the same text as none at all.
    EXPECT_EQ(locked, folder_fingerprint(root));
  });
}

}  // namespace
}  // namespace vcm::fs
