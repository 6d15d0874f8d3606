/*
 * Checks where the documents folder is looked for and how the mobile data folder is made inside
 * it. The table of cases hands the home and config folders straight to fs::documents_dir, so it
 * needs no environment variables. The MobileDataRoot tests go through HOME and XDG_CONFIG_HOME
 * instead, because fs::mobile_data_root takes no arguments.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

struct DocumentsCase {
  const char* label;
  std::optional<std::string> user_dirs;  // content of user-dirs.dirs; nullopt: no file
  bool with_home;
  std::optional<std::string> expected;  // "~" stands for the home folder
};

void PrintTo(const DocumentsCase& c, std::ostream* os) { *os << c.label; }

class DocumentsDir : public ::testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsDir, FindsTheFolder) {
  const DocumentsCase& c = GetParam();
  TempFolder tmp;
  const std::string home = (tmp / "home").string();
  const std::string config = (tmp / "config").string();
  // With nullopt nothing is written, so the lookup meets a missing file rather than an empty one.
  if (c.user_dirs) put_file(tmp / "config/user-dirs.dirs", *c.user_dirs);

  const auto found = fs::documents_dir(c.with_home ? home.c_str() : nullptr, config.c_str());

  std::optional<sfs::path> expected;
  if (c.expected) {
    std::string e = *c.expected;
    // The home folder is only known at run time, so the table writes it as "~". Dropping that one
    // character keeps the slash: "~/Documents" becomes home + "/Documents". An absolute entry such
    // as "/srv/docs" is compared as it stands.
    if (e.starts_with('~')) e = home + e.substr(1);
    expected = sfs::path(e);
  }
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    UserDirs, DocumentsDir,
    ::testing::Values(
        DocumentsCase{"home_entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文件\"\n", true,
                      "~/文件"},
        DocumentsCase{"absolute_entry", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", true, "/srv/docs"},
        DocumentsCase{"absolute_entry_without_home", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", false, "/srv/docs"},
        DocumentsCase{"escaped_quote", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", true, "~/My \"Docs\""},
        DocumentsCase{"commented_entry", "# XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", true, "~/Documents"},
        DocumentsCase{"last_entry_wins", "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", true, "/b"},
        DocumentsCase{"relative_entry_ignored", "XDG_DOCUMENTS_DIR=\"Documents2\"\n", true, "~/Documents"},
        DocumentsCase{"similar_key_ignored", "XDG_DOCUMENTS_DIRS=\"/srv/docs\"\n", true, "~/Documents"},
        DocumentsCase{"no_file", std::nullopt, true, "~/Documents"},
        DocumentsCase{"no_file_no_home", std::nullopt, false, std::nullopt},
        DocumentsCase{"home_entry_without_home", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", false, std::nullopt}));

// An unset, an empty and a relative config folder must all fall back to .config in the home
// folder, where the entry for Papers is waiting.
TEST(DocumentsDirConfig, ConfigFolderDefaultsToHomeDotConfig) {
  TempFolder tmp;
  const std::string home = tmp.str();
  put_file(tmp / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"})
    EXPECT_EQ(fs::documents_dir(home.c_str(), xdg), tmp / "Papers") << (xdg ? xdg : "(unset)");
}

class MobileDataRoot : public ::testing::Test {
 protected:
  // Each test sets or unsets both variables before it calls mobile_data_root, so the result does
  // not depend on the account running the tests.
  EnvOverride home{"HOME"};
  EnvOverride xdg{"XDG_CONFIG_HOME"};
  TempFolder tmp;
};

TEST_F(MobileDataRoot, CreatesFolderInsideDocuments) {
  home.set((tmp / "home").string());
  xdg.set((tmp / "config").string());
  put_file(tmp / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文件\"\n");

  const std::string root = fs::mobile_data_root();
  EXPECT_EQ(root, (tmp / "home/文件/案件資料").string());
  EXPECT_TRUE(sfs::is_directory(root));
  // By now the folder exists, and a second call must return the same path instead of failing on
  // it.
  EXPECT_EQ(fs::mobile_data_root(), root);
}

TEST_F(MobileDataRoot, UnknownWithoutHomeOrEntry) {
  home.unset();
  // The config folder holds no user-dirs.dirs, so neither an entry nor a home folder is left to
  // build a path from.
  xdg.set((tmp / "config").string());
  EXPECT_EQ(failure_text([] { fs::mobile_data_root(); }), "unknown path");
}

TEST_F(MobileDataRoot, FileInTheWayFailsWithSystemText) {
  home.set(tmp.str());
  xdg.unset();
  // Without an entry the lookup falls back to Documents in the home folder. Here that name is a
  // regular file, so no folder can be created beneath it.
  put_file(tmp / "Documents", "not a folder");
  const std::string text = failure_text([] { fs::mobile_data_root(); });
  EXPECT_TRUE(is_os_error_text(text)) << text;
}

}  // namespace
}  // namespace vcm::testing
