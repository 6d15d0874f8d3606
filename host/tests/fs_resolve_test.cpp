/*
 * Checks how a root and a relative path are joined into one absolute path, and which pairs are
 * refused. Two parameterized suites call fs::resolve_path directly: one compares joined paths, the
 * other the exact failure text. The last two tests send a table of file commands through the same
 * refusals, using real temporary folders, and then look at the disk to see that nothing was made
 * or changed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

using namespace std::string_literals;

struct ResolveCase {
  const char* label;
  std::string path;
  std::string expected;  // relative to "/data"
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// ResolveCase; failures then show the label.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

class ResolvePathTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePathTest, JoinsNormalNamesUnderRoot) {
  const ResolveCase& c = GetParam();
  // Paths compare element by element, and a trailing slash counts as an extra empty element. So
  // "a/b/" must come back without its slash to equal "/data/a/b".
  EXPECT_EQ(fs::resolve_path("/data", c.path), sfs::path("/data" + c.expected));
}

// Empty and "." segments vanish, while "..." and "..a" are ordinary names, because only a whole
// segment of ".." means the parent. A backslash is an ordinary character too, so "a\..\b" stays
// one name.
INSTANTIATE_TEST_SUITE_P(
    Names, ResolvePathTest,
    ::testing::Values(ResolveCase{"empty", "", ""}, ResolveCase{"dot", ".", ""}, ResolveCase{"dot_slash", "./", ""},
                      ResolveCase{"nested", "a/b", "/a/b"}, ResolveCase{"doubled_slash", "a//b", "/a/b"},
                      ResolveCase{"trailing_slash", "a/b/", "/a/b"}, ResolveCase{"dots_between", "./a/./b/.", "/a/b"},
                      ResolveCase{"three_dots", "...", "/..."}, ResolveCase{"dots_inside_names", "..a/b..", "/..a/b.."},
                      ResolveCase{"backslashes", "a\\..\\b", "/a\\..\\b"},
                      ResolveCase{"chinese", "案件/0001_王/case.json", "/案件/0001_王/case.json"}));

struct RefusalCase {
  const char* label;
  std::string root;
  std::string path;
  std::string text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class ResolveRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ResolveRefusalTest, RefusesWithExactText) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(failure_text([&] { fs::resolve_path(c.root, c.path); }), c.text);
}

// A ".." segment is refused even where the path would end inside the root: "a/../b" would come to
// "/data/b". The root is judged first, so "data" with "../x" reports the root. The s suffix on the
// NUL row keeps the bytes after the NUL, which a plain literal would lose.
INSTANTIATE_TEST_SUITE_P(Refusals, ResolveRefusalTest,
                         ::testing::Values(RefusalCase{"parent", "/data", "..", "path outside root"},
                                           RefusalCase{"parent_then_name", "/data", "../x", "path outside root"},
                                           RefusalCase{"climb_past_root", "/data", "a/../../x", "path outside root"},
                                           RefusalCase{"climb_back_to_root", "/data", "a/..", "path outside root"},
                                           RefusalCase{"climb_and_return", "/data", "a/../b", "path outside root"},
                                           RefusalCase{"absolute_inside_root", "/data", "/data/x", "path outside root"},
                                           RefusalCase{"absolute_slash", "/data", "/", "path outside root"},
                                           RefusalCase{"nul_after_parent", "/data", "..\0/x"s, "path outside root"},
                                           RefusalCase{"relative_root", "data", "x", "root must be absolute"},
                                           RefusalCase{"empty_root", "", "", "root must be absolute"},
                                           RefusalCase{"dot_relative_root", "./data", "x", "root must be absolute"},
                                           RefusalCase{"relative_root_checked_first", "data", "../x",
                                                       "root must be absolute"}));

// Every command resolves before touching anything, so a refused path leaves the
// disk as it was: no root created, nothing written beside it.
struct CommandCase {
  const char* name;
  std::function<void(std::string_view root, std::string_view path)> run;
};

// Results are thrown away, as only the failure raised matters here. A command is covered by both
// tests below once it has a row.
const CommandCase all_commands[] = {
    {"exists", [](auto r, auto p) { fs::exists(r, p); }},
    {"read_text", [](auto r, auto p) { fs::read_text(r, p); }},
    {"write_text", [](auto r, auto p) { fs::write_text(r, p, "x"); }},
    {"read_bytes", [](auto r, auto p) { fs::read_bytes(r, p); }},
    {"write_bytes",
     [](auto r, auto p) {
       const std::uint8_t b[] = {1};
       fs::write_bytes(r, p, b);
     }},
    {"list_dirs", [](auto r, auto p) { fs::list_dirs(r, p); }},
    {"list_files", [](auto r, auto p) { fs::list_files(r, p); }},
    {"make_dir", [](auto r, auto p) { fs::make_dir(r, p); }},
    {"remove", [](auto r, auto p) { fs::remove(r, p); }},
};

TEST(CommandResolution, ClimbingPathIsRefusedBeforeAnythingIsTouched) {
  for (const CommandCase& command : all_commands) {
    SCOPED_TRACE(command.name);
    TempFolder tmp;
    put_file(tmp / "keep/victim", "old");
    // This folder is never created, so its name turning up in the listing below would mean a
    // command had made it.
    const std::string root = (tmp / "root").string();

    // All three spellings lead to the real file keep/victim, so a command that followed one would
    // have something to read, replace or remove.
    for (const std::string& path : {"../keep/victim"s, "sub/../../keep/victim"s, (tmp / "keep/victim").string()})
      EXPECT_EQ(failure_text([&] { command.run(root, path); }), "path outside root") << path;

    EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"keep"});
    EXPECT_EQ(file_content(tmp / "keep/victim"), "old");
  }
}

TEST(CommandResolution, RelativeRootIsRefusedEvenWithAFinePath) {
  // The process id keeps the name apart from those of other running test processes.
  const std::string relative_root = "vcm-relative-root-" + std::to_string(::getpid());
  for (const CommandCase& command : all_commands) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(failure_text([&] { command.run(relative_root, "notes.txt"); }), "root must be absolute");
    // A relative name is looked up from the working directory, which is where a command that
    // accepted this root would have worked.
    EXPECT_FALSE(sfs::exists(relative_root));
  }
}

}  // namespace
}  // namespace vcm::testing
