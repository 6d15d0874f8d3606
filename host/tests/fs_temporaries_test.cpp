#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

// Temporary files left behind by crashed saves go once they are an hour old,
// when their folder is next listed or written; nothing else is ever touched.

constexpr long two_hours = 2 * 60 * 60;

enum class Kind { file, folder, link };

struct Leftover {
  std::string name;
  Kind kind;
  long age_seconds;
  bool stale;
};

const std::vector<Leftover> leftovers = {
    {".vcm-0123456789abcdef.tmp", Kind::file, two_hours, true},
    {".vcm-fedcba9876543210.tmp", Kind::file, 70 * 60, true},
    // The form older versions used: dot, target name, ".tmp-", process id.
    {".case.json.tmp-4242", Kind::file, two_hours, true},
    {".合約書.pdf.tmp-7", Kind::file, two_hours, true},
    // Possibly still being written, or stamped by a clock ahead of ours.
    {".vcm-00000000000000aa.tmp", Kind::file, 50 * 60, false},
    {".vcm-00000000000000bb.tmp", Kind::file, -two_hours, false},
    // Not a plain file, so not one of ours.
    {".vcm-1111111111111111.tmp", Kind::folder, two_hours, false},
    {".vcm-2222222222222222.tmp", Kind::link, two_hours, false},
    // Close to the forms, but not them.
    {".vcm-0123456789ABCDEF.tmp", Kind::file, two_hours, false},
    {".vcm-0123456789abcde.tmp", Kind::file, two_hours, false},
    {".vcm-0123456789abcdef.tmp.bak", Kind::file, two_hours, false},
    {".tmp-4242", Kind::file, two_hours, false},
    {".a.tmp-", Kind::file, two_hours, false},
    {".a.tmp-12x", Kind::file, two_hours, false},
    {"a.tmp-12", Kind::file, two_hours, false},
    {".hidden", Kind::file, two_hours, false},
    {"case.json", Kind::file, two_hours, false},
};

struct Trigger {
  const char* label;
  std::function<void(const std::string& root)> run;
  std::set<std::string> adds;
};

void PrintTo(const Trigger& t, std::ostream* os) { *os << t.label; }

class StaleTemporaries : public ::testing::TestWithParam<Trigger> {};

TEST_P(StaleTemporaries, GoWhenTheirFolderIsListedOrWritten) {
  TempFolder tmp;
  const sfs::path box = tmp / "box";
  put_file(box / "sub/.vcm-3333333333333333.tmp", "nested");
  set_age(box / "sub/.vcm-3333333333333333.tmp", two_hours);
  std::set<std::string> expected = {"sub"};
  for (const Leftover& leftover : leftovers) {
    const sfs::path entry = box / leftover.name;
    switch (leftover.kind) {
      case Kind::file:
        put_file(entry, "a full-size copy");
        break;
      case Kind::folder:
        sfs::create_directory(entry);
        break;
      case Kind::link:
        sfs::create_symlink("case.json", entry);
        break;
    }
    set_age(entry, leftover.age_seconds);
    if (!leftover.stale) expected.insert(leftover.name);
  }
  expected.insert(GetParam().adds.begin(), GetParam().adds.end());

  GetParam().run(tmp.str());

  EXPECT_EQ(all_names(box), expected);
  // Only the listed or written folder is cleaned, not the ones below it.
  EXPECT_EQ(file_content(box / "sub/.vcm-3333333333333333.tmp"), "nested");
  EXPECT_EQ(file_content(box / "case.json"), "a full-size copy");
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, StaleTemporaries,
    ::testing::Values(
        Trigger{"list_files",
                [](const std::string& root) {
                  EXPECT_EQ(fs::list_files(root, "box"), (std::vector<std::string>{"a.tmp-12", "case.json"}));
                },
                {}},
        Trigger{
            "list_dirs",
            [](const std::string& root) { EXPECT_EQ(fs::list_dirs(root, "box/"), std::vector<std::string>{"sub"}); },
            {}},
        Trigger{"write_text", [](const std::string& root) { fs::write_text(root, "box/new.txt", "x"); }, {"new.txt"}},
        Trigger{"write_bytes",
                [](const std::string& root) {
                  const std::uint8_t b[] = {1};
                  fs::write_bytes(root, "box/./new.bin", b);
                },
                {"new.bin"}}),
    [](const ::testing::TestParamInfo<Trigger>& info) { return std::string(info.param.label); });

TEST(StaleTemporariesRoot, WriteAtTheDataFolderCleansIt) {
  TempFolder tmp;
  put_file(tmp / ".settings.json.tmp-99", "old save");
  set_age(tmp / ".settings.json.tmp-99", two_hours);
  fs::write_text(tmp.str(), "settings.json", "{}");
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"settings.json"});
}

}  // namespace
}  // namespace vcm::testing
