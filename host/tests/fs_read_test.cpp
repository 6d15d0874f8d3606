/*
 * Checks reading: which bytes count as text, what reads as nothing, where the size limits lie and
 * when a reload may skip a file. Text and byte reads share the rule that a missing file gives
 * nullopt, but only text must be valid UTF-8, and its limit is lower. The ReadIfChanged tests pass
 * the version from one read into the next and supply the current time themselves, because a
 * version is only given once a file has been left alone for a while.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vcm::testing {
namespace {

using namespace std::string_literals;

struct TextCase {
  const char* label;
  std::string bytes;
  bool valid;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class ReadTextContent : public ::testing::TestWithParam<TextCase> {};

// Valid text must come back byte for byte, with line ends and a byte order mark kept. A single bad
// sequence refuses the whole file, and nothing is repaired or cut off.
TEST_P(ReadTextContent, ReturnsValidTextUnchangedAndRefusesTheRest) {
  const TextCase& c = GetParam();
  TempFolder tmp;
  put_file(tmp / "f.txt", c.bytes);
  if (c.valid)
    EXPECT_EQ(fs::read_text(tmp.str(), "f.txt"), c.bytes);
  else
    EXPECT_EQ(failure_text([&] { fs::read_text(tmp.str(), "f.txt"); }), "stream did not contain valid UTF-8");
}

// Several cases sit right at a boundary. F4 8F BF BF is U+10FFFF, the last code point, and F4 90
// 80 80 is one past it; C0 AF spells a slash in two bytes where one is enough; ED A0 80 is the
// surrogate U+D800. The s suffix on "a\0b" keeps all three bytes, where a plain literal would end
// at the NUL. The long runs put 16 or 17 ASCII bytes before the bad one, so a check that skips
// quickly over ASCII must still notice it.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ReadTextContent,
    ::testing::Values(
        TextCase{"empty", "", true}, TextCase{"ascii_with_crlf", "a\r\nb", true},
        TextCase{"bom_kept", "\xEF\xBB\xBF{}", true}, TextCase{"nul_inside", "a\0b"s, true},
        TextCase{"chinese", "案件資料", true}, TextCase{"four_byte", "\xF0\x9F\x93\x81", true},
        TextCase{"highest_code_point", "\xF4\x8F\xBF\xBF", true}, TextCase{"latin1", "caf\xE9", false},
        TextCase{"lone_continuation", "\x80", false}, TextCase{"overlong_slash", "\xC0\xAF", false},
        TextCase{"overlong_three_byte", "\xE0\x80\xAF", false}, TextCase{"surrogate", "\xED\xA0\x80", false},
        TextCase{"past_code_point_range", "\xF4\x90\x80\x80", false}, TextCase{"truncated_at_end", "案\xE4\xB8", false},
        TextCase{"bad_byte_after_valid_text", "\xE6\xA1\x88\xFF", false},
        TextCase{"chinese_between_long_ascii_runs", "{\"title\": \"\xE6\xA1\x88\"}\n  \"updatedAt\"", true},
        TextCase{"bad_byte_after_long_ascii_run", "0123456789abcdefg\xFFhijklmnopqrstuv", false},
        TextCase{"cut_sequence_at_end_of_long_ascii_run", "0123456789abcdef\xE6\xA1", false}));

// Missing files and folders read as "nothing there", for text and bytes alike.
TEST(Read, NonFilesAreNothing) {
  TempFolder tmp;
  sfs::create_directory(tmp / "folder");
  sfs::create_directory_symlink(tmp / "folder", tmp / "folder_link");
  sfs::create_symlink(tmp / "gone", tmp / "dangling");
  // The empty path names the root, which is a folder and therefore reads as nothing, just as a
  // link to a folder does.
  for (const char* path : {"missing.txt", "folder", "folder_link", "dangling", "", "no/such/dir/f"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::read_text(tmp.str(), path), std::nullopt);
    EXPECT_EQ(fs::read_bytes(tmp.str(), path), std::nullopt);
  }
}

TEST(Read, FollowsLinkToFile) {
  TempFolder tmp;
  put_file(tmp / "real.txt", "content");
  sfs::create_symlink(tmp / "real.txt", tmp / "link.txt");
  EXPECT_EQ(fs::read_text(tmp.str(), "link.txt"), "content");
}

// A damaged or crafted file in a shared folder must not take the computer's memory.
TEST(Read, RefusesFilesAboveTheLimitNamingThem) {
  TempFolder tmp;
  put_file(tmp / "cases/a/case.json", "");
  // 32 << 20 is 33554432, so the file is exactly one byte over the limit for text.
  sfs::resize_file(tmp / "cases/a/case.json", (32u << 20) + 1);  // sparse
  EXPECT_EQ(failure_text([&] { fs::read_text(tmp.str(), "cases/a/case.json"); }),
            "file too large: cases/a/case.json (33554433 bytes, limit 33554432 bytes)");
  put_file(tmp / "photos/big.jpg", "");
  sfs::resize_file(tmp / "photos/big.jpg", (32u << 20) + 1);
  // The same size that was refused as text is accepted as bytes, whose limit is 128 << 20, or
  // 134217728.
  EXPECT_EQ(fs::read_bytes(tmp.str(), "photos/big.jpg")->size(), (32u << 20) + 1);
  sfs::resize_file(tmp / "photos/big.jpg", (128u << 20) + 1);
  EXPECT_EQ(failure_text([&] { fs::read_bytes(tmp.str(), "photos/big.jpg"); }),
            "file too large: photos/big.jpg (134217729 bytes, limit 134217728 bytes)");
}

TEST(ReadBytes, EmptyFileIsEmptyNotNothing) {
  TempFolder tmp;
  put_file(tmp / "empty.bin", "");
  const auto bytes = fs::read_bytes(tmp.str(), "empty.bin");
  // This has to be an ASSERT: the next line dereferences the optional and must not run when it is
  // empty.
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->empty());
}

TEST(ReadBytes, ReturnsInvalidUtf8AndLargeFilesWhole) {
  TempFolder tmp;
  std::string content(300 * 1024, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats, so the content
  // includes NUL and bytes that are not valid UTF-8.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7) & 0xFF);
  put_file(tmp / "big.bin", content);
  // char may be signed. Copying into uint8_t wraps negative values back to the original byte, so
  // -1 becomes 255.
  EXPECT_EQ(fs::read_bytes(tmp.str(), "big.bin"), std::vector<std::uint8_t>(content.begin(), content.end()));
}

// Reads of a data folder that is gone find nothing and create nothing; writes are refused (below).
TEST(MissingRoot, ReadsAsEmpty) {
  TempFolder tmp;
  const std::string root = (tmp / "data").string();
  EXPECT_FALSE(fs::exists(root, ""));
  EXPECT_FALSE(fs::exists(root, "case.json"));
  EXPECT_EQ(fs::read_text(root, "case.json"), std::nullopt);
  EXPECT_EQ(fs::read_bytes(root, "case.json"), std::nullopt);
  EXPECT_TRUE(fs::list_dirs(root, "").empty());
  EXPECT_TRUE(fs::list_files(root, "cases").empty());
  EXPECT_NO_THROW(fs::remove(root, "cases/case.json"));
  // Not even the data folder itself may appear as a side effect of the calls above.
  EXPECT_TRUE(all_names(tmp.path()).empty());
}

TEST(Exists, ReportsAnyKindOfEntryFollowingLinks) {
  TempFolder tmp;
  put_file(tmp / "a/file.txt", "x");
  sfs::create_directory_symlink(tmp / "a", tmp / "dir_link");
  sfs::create_symlink(tmp / "nowhere", tmp / "dangling");

  const struct {
    const char* path;
    bool expected;
  } cases[] = {
      {"", true},
      {"a", true},
      {"a/file.txt", true},
      {"dir_link", true},
      {"dir_link/file.txt", true},
      {"dangling", false},
      {"missing", false},
      {"a/file.txt/below", false},
  };
  // A link counts as its target, so a dangling one does not exist. A path below a regular file is
  // simply false, not an error.
  for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp.str(), c.path), c.expected) << c.path;
}

TEST(Read, UnreadableFileGivesSystemText) {
  as_unprivileged_user([] {
    TempFolder tmp;
    put_file(tmp / "secret.txt", "x");
    sfs::permissions(tmp / "secret.txt", sfs::perms::none);
    EXPECT_EQ(failure_text([&] { fs::read_text(tmp.str(), "secret.txt"); }), "Permission denied (os error 13)");
  });
}

// A reload asks again with the version an earlier read named; anything that may have touched the
// content since must read the file again, whatever keeps its size and modification time.
TEST(ReadIfChanged, SkipsOnlyAFileNothingHasTouched) {
  // The files are written moments before they are read and would get no version yet. Reading with
  // a clock ten seconds ahead makes them old enough to be given one.
  const auto later = std::chrono::system_clock::now() + std::chrono::seconds(10);
  const struct {
    const char* label;
    void (*change)(const sfs::path& file);
    std::optional<std::string> text;
  } cases[] = {
      {"untouched", [](const sfs::path&) {}, std::nullopt},
      {"rewritten in place, same size, stamp put back",
       [](const sfs::path& file) {
         // "two" is as long as "one" and the modification time is set back to the same age, so
         // size and that stamp alone could not reveal the change.
         put_file(file, "two");
         set_age(file, 60);
       },
       "two"},
      {"replaced by a renamed copy, same size, same stamp",
       [](const sfs::path& file) {
         // Here another file takes over the name, again with three bytes and the same age.
         put_file(file.string() + ".tmp", "six");
         set_age(file.string() + ".tmp", 60);
         sfs::rename(file.string() + ".tmp", file);
       },
       "six"},
      {"removed", [](const sfs::path& file) { sfs::remove(file); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder tmp;
    put_file(tmp / "cases/a/case.json", "one");
    set_age(tmp / "cases/a/case.json", 60);
    // An empty version matches nothing, so the first read returns the text in full along with the
    // version to ask with later.
    const fs::TextVersion first = fs::read_text_if_changed(tmp.str(), "cases/a/case.json", "", later);
    ASSERT_EQ(first.text, "one");
    // Without a version the second read would be an ordinary full read and the cases would prove
    // nothing.
    ASSERT_FALSE(first.version.empty());
    c.change(tmp / "cases/a/case.json");
    const fs::TextVersion again = fs::read_text_if_changed(tmp.str(), "cases/a/case.json", first.version, later);
    const bool untouched = std::string(c.label) == "untouched";
    // The text is nullopt for an untouched file and for a removed one; only the unchanged flag
    // tells the caller whether to keep what it has.
    EXPECT_EQ(again.unchanged, untouched);
    EXPECT_EQ(again.text, c.text);
    if (!untouched) {
      EXPECT_NE(again.version, first.version);
    }
  }
}

// Two writes within one step of the file system's clock can leave every stamp alike, so a file
// changed just now names no version and is read in full next time.
TEST(ReadIfChanged, AFreshFileNamesNoVersion) {
  TempFolder tmp;
  put_file(tmp / "case.json", "one");
  // No time is passed, so the real clock applies and the file counts as just changed.
  const fs::TextVersion read = fs::read_text_if_changed(tmp.str(), "case.json", "");
  EXPECT_EQ(read.text, "one");
  EXPECT_EQ(read.version, "");
  // The file itself stays as it was; only the later clock makes the version available.
  const auto later = std::chrono::system_clock::now() + std::chrono::seconds(10);
  EXPECT_NE(fs::read_text_if_changed(tmp.str(), "case.json", "", later).version, "");
}

}  // namespace
}  // namespace vcm::testing
