/*
 * Sends commands through dispatch and checks the replies: argument errors, conversion of results
 * to JSON, failure texts, the batch commands, and forwarding to the platform. Most tests go
 * through run(), which opens the folder named in the arguments and requires one immediate reply.
 * File commands work on a TempFolder, while FakePlatform stands in for the window side and can
 * answer late, twice or with an exception. The batch tests compare each entry with the reply of
 * the matching single command, so the two forms cannot drift apart.
 */
#include "bridge/dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace vcm::bridge {
namespace {

using nlohmann::json;
using vcm::testing::TempFolder;
namespace sfs = std::filesystem;

// Runs one request and insists on exactly one synchronous reply. The folder it names counts as
// opened by the user, unless `folders` says otherwise.
Reply run(std::string_view cmd, const json& args, PlatformServices* platform = nullptr,
          OpenFolders* folders = nullptr) {
  OpenFolders opened;
  if (folders == nullptr) {
    // The argument tests pass arrays, strings, null and a numeric root, so the shape is checked
    // before reading; dispatch must still receive those arguments and refuse them itself.
    if (args.is_object() && args.contains("root") && args["root"].is_string())
      opened.allow(args["root"].get<std::string>());
    folders = &opened;
  }
  std::vector<Reply> replies;
  // The callback collects replies in a local vector by reference, so it may be used only while
  // run() is active. A command that answers later needs a direct call to dispatch.
  dispatch(cmd, args, *folders, platform, [&](Reply r) { replies.push_back(std::move(r)); });
  EXPECT_EQ(replies.size(), 1u) << cmd;
  // The count above is an EXPECT and does not stop the test, so an empty list still needs a value
  // here; front() on it would be undefined.
  return replies.empty() ? Reply::failure("<no reply>") : replies.front();
}

// Replaces every "$ROOT" string in a request template with the fixture's folder.
json with_root(json args, const std::string& root) {
  // Test parameters are built before any temporary folder exists, so they carry this marker. It is
  // replaced only where it is the whole string; longer strings that contain it stay as they are.
  if (args.is_string() && args == "$ROOT") return root;
  if (args.is_object() || args.is_array())
    for (auto& v : args) v = with_root(v, root);
  return args;
}

struct ArgumentCase {
  const char* label;
  const char* cmd;
  json args;
  std::string error;
};

// GoogleTest finds this by argument lookup and prints the label for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.label; }

class BadArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(BadArguments, RejectedNamingArgumentAndCommandWithoutRunning) {
  const ArgumentCase& c = GetParam();
  TempFolder tmp;
  // The path is named but not created. A mkdir or write command that got as far as running would
  // create it, which the last check would notice.
  const std::string root = (tmp / "root").string();
  const Reply reply = run(c.cmd, with_root(c.args, root));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, c.error);
  EXPECT_FALSE(sfs::exists(root)) << "the command ran";
}

// One text for the malformed `bytes` values below, whichever element is wrong and in whatever way.
const std::string bytes_error =
    "invalid argument `bytes` for command `fs_write_bytes`: expected an array of integers 0–255";

// Leaves the "$ROOT" marker in place; the test body replaces it.
json write_bytes_args(json bytes) { return {{"root", "$ROOT"}, {"path", "f.bin"}, {"bytes", std::move(bytes)}}; }

// In nlohmann::json a braced list becomes an object when each of its elements is a pair starting
// with a string, otherwise an array: {{"a", "b"}} is an object, {"a", 1} an array. Where two
// arguments are missing, the expected text shows that `root` is checked first. Among the bytes,
// 1.0 is refused although it is whole, because it is stored as a float, and 18446744073709551615
// would turn into -1 if read as a signed 64-bit number.
INSTANTIATE_TEST_SUITE_P(
    Forms, BadArguments,
    ::testing::Values(
        ArgumentCase{"empty_object", "fs_read_text", json::object(),
                     "missing argument `root` for command `fs_read_text`"},
        ArgumentCase{"null_args", "fs_read_text", nullptr, "missing argument `root` for command `fs_read_text`"},
        ArgumentCase{"array_args", "fs_exists", json::array({"$ROOT", "x"}),
                     "missing argument `root` for command `fs_exists`"},
        ArgumentCase{"string_args", "fs_mkdir", "$ROOT", "missing argument `root` for command `fs_mkdir`"},
        ArgumentCase{"missing_path", "fs_mkdir", {{"root", "$ROOT"}}, "missing argument `path` for command `fs_mkdir`"},
        ArgumentCase{"key_case_matters",
                     "fs_mkdir",
                     {{"root", "$ROOT"}, {"Path", "x"}},
                     "missing argument `path` for command `fs_mkdir`"},
        ArgumentCase{"root_first", "fs_write_text", json::object(),
                     "missing argument `root` for command `fs_write_text`"},
        ArgumentCase{"root_number",
                     "fs_mkdir",
                     {{"root", 5}, {"path", "x"}},
                     "invalid argument `root` for command `fs_mkdir`: expected a string"},
        ArgumentCase{"path_null",
                     "fs_mkdir",
                     {{"root", "$ROOT"}, {"path", nullptr}},
                     "invalid argument `path` for command `fs_mkdir`: expected a string"},
        ArgumentCase{"missing_text",
                     "fs_write_text",
                     {{"root", "$ROOT"}, {"path", "f"}},
                     "missing argument `text` for command `fs_write_text`"},
        ArgumentCase{"text_array",
                     "fs_write_text",
                     {{"root", "$ROOT"}, {"path", "f"}, {"text", {"x"}}},
                     "invalid argument `text` for command `fs_write_text`: expected a string"},
        ArgumentCase{"missing_paths",
                     "fs_read_texts",
                     {{"root", "$ROOT"}, {"path", "a"}},
                     "missing argument `paths` for command `fs_read_texts`"},
        ArgumentCase{"paths_string",
                     "fs_read_texts",
                     {{"root", "$ROOT"}, {"paths", "a"}},
                     "invalid argument `paths` for command `fs_read_texts`: expected an array of strings"},
        ArgumentCase{"paths_with_number",
                     "fs_read_texts",
                     {{"root", "$ROOT"}, {"paths", {"a", 1}}},
                     "invalid argument `paths` for command `fs_read_texts`: expected an array of strings"},
        ArgumentCase{"paths_root_first",
                     "fs_read_texts",
                     {{"paths", {"a"}}},
                     "missing argument `root` for command `fs_read_texts`"},
        ArgumentCase{"listing_missing_paths",
                     "fs_list_files_many",
                     {{"root", "$ROOT"}, {"path", "cases"}},
                     "missing argument `paths` for command `fs_list_files_many`"},
        ArgumentCase{"listing_paths_object",
                     "fs_list_files_many",
                     {{"root", "$ROOT"}, {"paths", {{"a", "b"}}}},
                     "invalid argument `paths` for command `fs_list_files_many`: expected an array of strings"},
        ArgumentCase{"listing_root_first",
                     "fs_list_files_many",
                     {{"paths", {"cases"}}},
                     "missing argument `root` for command `fs_list_files_many`"},
        ArgumentCase{"missing_bytes",
                     "fs_write_bytes",
                     {{"root", "$ROOT"}, {"path", "f"}},
                     "missing argument `bytes` for command `fs_write_bytes`"},
        ArgumentCase{"byte_256", "fs_write_bytes", write_bytes_args(json::parse("[1, 256]")), bytes_error},
        ArgumentCase{"byte_minus_1", "fs_write_bytes", write_bytes_args(json::parse("[-1]")), bytes_error},
        ArgumentCase{"byte_fraction", "fs_write_bytes", write_bytes_args(json::parse("[1.5]")), bytes_error},
        ArgumentCase{"byte_float_whole", "fs_write_bytes", write_bytes_args(json::parse("[1.0]")), bytes_error},
        ArgumentCase{"byte_huge", "fs_write_bytes", write_bytes_args(json::parse("[18446744073709551615]")),
                     bytes_error},
        ArgumentCase{"byte_string", "fs_write_bytes", write_bytes_args(json::parse(R"(["1"])")), bytes_error},
        ArgumentCase{"byte_bool", "fs_write_bytes", write_bytes_args(json::parse("[true]")), bytes_error},
        ArgumentCase{"byte_null", "fs_write_bytes", write_bytes_args(json::parse("[null]")), bytes_error},
        ArgumentCase{"byte_nested", "fs_write_bytes", write_bytes_args(json::parse("[[1]]")), bytes_error},
        ArgumentCase{"bytes_string", "fs_write_bytes", write_bytes_args("AAEC"), bytes_error},
        ArgumentCase{"bytes_object", "fs_write_bytes", write_bytes_args({{"0", 1}}), bytes_error},
        ArgumentCase{"signed_256", "fs_write_bytes", write_bytes_args(json::array({json(std::int64_t{256})})),
                     bytes_error},
        ArgumentCase{"signed_minus_1", "fs_write_bytes", write_bytes_args(json::array({json(std::int64_t{-1})})),
                     bytes_error}));

TEST(WriteBytesArgument, AcceptsParsedAndBuiltIntegers) {
  TempFolder tmp;
  // Parsed numbers are unsigned in nlohmann::json, built ones signed; both are bytes.
  const json forms[] = {json::parse("[0, 255, 0, 7]"), json::array({0, 255, 0, 7})};
  for (const json& bytes : forms) {
    // Removes the file of the previous form, so the second round cannot pass on what the first one
    // wrote. On the first round there is nothing to remove, which is no error.
    sfs::remove(tmp / "f.bin");
    const Reply reply = run("fs_write_bytes", {{"root", tmp.str()}, {"path", "f.bin"}, {"bytes", bytes}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // The length is given because the expected content starts with a NUL, which would otherwise
    // end the string at once.
    EXPECT_EQ(vcm::testing::file_content(tmp / "f.bin"), std::string("\x00\xFF\x00\x07", 4));
  }
}

TEST(Results, ConvertedToJson) {
  TempFolder tmp;
  vcm::testing::put_file(tmp / "cases/a/case.json", "{\"n\":1}");
  // Bytes from 0x80 up must come out as 128 and 255; read as signed chars they would be -128 and
  // -1.
  vcm::testing::put_file(tmp / "cases/b.bin", std::string("\x00\x80\xFF", 3));
  vcm::testing::put_file(tmp / "cases/empty.bin", "");
  const std::string root = tmp.str();
  // Builds the argument object with root and path, the two keys these reading commands take.
  const auto at = [&](const char* path) { return json{{"root", root}, {"path", path}}; };

  // Null and empty mean different things: reading a missing file or a folder gives null, reading
  // an empty file gives an empty array. Listing a missing folder gives an empty array, not null.
  const struct {
    const char* cmd;
    json args;
    json expected;
  } cases[] = {
      {"fs_exists", at("cases/a"), true},
      {"fs_exists", at("cases/none"), false},
      {"fs_read_text", at("cases/a/case.json"), "{\"n\":1}"},
      {"fs_read_text", at("cases/none.json"), nullptr},
      {"fs_read_bytes", at("cases/b.bin"), json::array({0, 128, 255})},
      {"fs_read_bytes", at("cases/empty.bin"), json::array()},
      {"fs_read_bytes", at("cases"), nullptr},
      {"fs_list_dirs", at("cases"), json::array({"a"})},
      {"fs_list_files", at("cases"), json::array({"b.bin", "empty.bin"})},
      {"fs_list_files", at("none"), json::array()},
  };
  for (const auto& c : cases) {
    const Reply reply = run(c.cmd, c.args);
    ASSERT_TRUE(reply.ok) << c.cmd << " " << c.args.dump() << ": " << reply.error;
    // Compares JSON values, so type counts as well: false, null and an empty array are three
    // different answers.
    EXPECT_EQ(reply.value, c.expected) << c.cmd << " " << c.args.dump();
  }
}

TEST(Results, CommandsWithoutValueGiveNullAndTakeEffect) {
  TempFolder tmp;
  const std::string root = tmp.str();
  // Requires success as well, since a failed reply could carry a null value too.
  const auto expect_null = [](const Reply& reply) {
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
  };

  // The folder `a` does not exist beforehand; the write creates it, and the remove at the end
  // deletes it together with the file inside.
  expect_null(run("fs_write_text", {{"root", root}, {"path", "a/case.json"}, {"text", "案"}}));
  EXPECT_EQ(vcm::testing::file_content(tmp / "a/case.json"), "案");
  expect_null(run("fs_mkdir", {{"root", root}, {"path", "b/c"}}));
  EXPECT_TRUE(sfs::is_directory(tmp / "b/c"));
  expect_null(run("fs_remove", {{"root", root}, {"path", "a"}}));
  EXPECT_FALSE(sfs::exists(tmp / "a"));
}

TEST(Results, MobileDataRootTakesNoArguments) {
  TempFolder tmp;
  vcm::testing::EnvOverride home("HOME");
  vcm::testing::EnvOverride xdg("XDG_CONFIG_HOME");
  // Points HOME at the test folder, so the expected path can be worked out and does not depend on
  // the account running the test.
  home.set(tmp.str());
  xdg.unset();
  // Null, an empty object and a root of the wrong type give the same answer, so the arguments are
  // not examined. run() skips the numeric root when it opens folders.
  for (const json& args : {json(nullptr), json::object(), json{{"root", 5}}}) {
    const Reply reply = run("mobile_data_root", args);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, (tmp / "Documents/案件資料").string());
  }
}

TEST(Failures, TextPassedUnchanged) {
  TempFolder tmp;
  // 0xE9 is "é" in Latin-1, but in UTF-8 it starts a three-byte sequence that never follows, so
  // the file is not valid text.
  vcm::testing::put_file(tmp / "latin1.txt", "caf\xE9");
  vcm::testing::put_file(tmp / "taken/inner", "x");
  const std::string root = tmp.str();

  // The reply must carry the underlying error text word for word, without the command name or any
  // other prefix.
  const struct {
    const char* cmd;
    json args;
    const char* error;
  } cases[] = {
      {"fs_read_text", {{"root", root}, {"path", "../x"}}, "path outside root"},
      {"fs_exists", {{"root", root}, {"path", "/etc"}}, "path outside root"},
      {"fs_list_dirs", {{"root", "relative"}, {"path", ""}}, "root must be absolute"},
      {"fs_read_text", {{"root", root}, {"path", "latin1.txt"}}, "stream did not contain valid UTF-8"},
      {"fs_write_text", {{"root", root}, {"path", ""}, {"text", "x"}}, "invalid file name"},
      {"fs_write_bytes", {{"root", root}, {"path", "taken"}, {"bytes", {1}}}, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    const Reply reply = run(c.cmd, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error) << c.cmd << " " << c.args.dump();
  }
}

// Every entry is what fs_read_text answers for that path, in order; one
// failing path spoils nothing else.
TEST(ReadTexts, EachEntryAsReadTextAnswersIt) {
  TempFolder tmp;
  vcm::testing::put_file(tmp / "cases/a/case.json", "{\"id\":\"案\"}\n");
  // Starts with a UTF-8 byte order mark, which has to reach the page unchanged and not be
  // stripped.
  vcm::testing::put_file(tmp / "cases/b/case.json", "\xEF\xBB\xBF{}");
  vcm::testing::put_file(tmp / "cases/bad/case.json", "caf\xE9");
  sfs::create_directories(tmp / "cases/empty");
  const std::string root = tmp.str();

  // Three kinds of entry: a string for text, null where there is no file to read (a folder
  // included), and an object with `error` for a refused or unreadable path. Good paths stand
  // between failing ones, so an entry that was skipped or moved would be noticed.
  const struct {
    const char* path;
    json entry;
  } cases[] = {
      {"cases/a/case.json", "{\"id\":\"案\"}\n"},
      {"../cases/a/case.json", {{"error", "path outside root"}}},
      {"cases/empty/case.json", nullptr},
      {"cases/bad/case.json", {{"error", "stream did not contain valid UTF-8"}}},
      {"/etc/hostname", {{"error", "path outside root"}}},
      {"cases/empty", nullptr},
      {"cases/b/case.json", "\xEF\xBB\xBF{}"},
      {"cases/./a//case.json", "{\"id\":\"案\"}\n"},
  };
  json paths = json::array();
  for (const auto& c : cases) paths.push_back(c.path);
  // One reply for the whole list: it succeeds even though some of its paths fail.
  const Reply reply = run("fs_read_texts", {{"root", root}, {"paths", paths}});
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_TRUE(reply.value.is_array());
  // Has to stop the test on a mismatch, because the loop below indexes the reply by the table's
  // length.
  ASSERT_EQ(reply.value.size(), std::size(cases));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(reply.value[i], cases[i].entry);
    const Reply single = run("fs_read_text", {{"root", root}, {"path", cases[i].path}});
    // Wraps a failure of the single command in the form the batch uses, so the two can be compared
    // directly.
    const json alone = single.ok ? single.value : json{{"error", single.error}};
    EXPECT_EQ(alone, reply.value[i]);
  }
}

// With known versions a reload gets back only what changed, and what it needs to ask next time.
TEST(ReadTexts, KnownVersionsSkipWhatIsUnchanged) {
  TempFolder tmp;
  vcm::testing::put_file(tmp / "cases/a/case.json", "{}");
  vcm::testing::put_file(tmp / "cases/b/case.json", "[]");
  const std::string root = tmp.str();
  // Two existing files, one missing and one outside the root, so `known` needs four strings as
  // well.
  const json paths = {"cases/a/case.json", "cases/b/case.json", "cases/c/case.json", "../x"};

  // A version is named once the files' change times lie a moment behind.
  Reply first;
  // Asks again every 100 ms until both existing files have a version. An empty version means the
  // file changed too recently for an unchanged reply to be relied on, and the second part of the
  // test needs real versions.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An empty string in `known` says that the page has no version of that file yet, so its text
    // is sent.
    first = run("fs_read_texts", {{"root", root}, {"paths", paths}, {"known", {"", "", "", ""}}});
    ASSERT_TRUE(first.ok) << first.error;
  } while (first.value[0]["version"] == "" || first.value[1]["version"] == "");
  EXPECT_EQ(first.value[0]["text"], "{}");
  // With `known` given, a missing file is an object with null text and an empty version; without
  // it, the entry would be plain null.
  EXPECT_EQ(first.value[2], (json{{"text", nullptr}, {"version", ""}}));
  EXPECT_EQ(first.value[3], (json{{"error", "path outside root"}}));
  const std::string version_a = first.value[0]["version"];
  ASSERT_FALSE(version_a.empty());

  // Changes only the second file, and its length too, from two bytes to three.
  vcm::testing::put_file(tmp / "cases/b/case.json", "[1]");
  const Reply again = run(
      "fs_read_texts", {{"root", root}, {"paths", paths}, {"known", {version_a, first.value[1]["version"], "", ""}}});
  ASSERT_TRUE(again.ok) << again.error;
  // The unchanged file comes back as a marker without text, so the page keeps the copy it has.
  EXPECT_EQ(again.value[0], (json{{"same", true}}));
  EXPECT_EQ(again.value[1]["text"], "[1]");

  // One known version for four paths cannot be matched up by position, so the call as a whole is
  // refused and no entries are returned.
  const Reply uneven = run("fs_read_texts", {{"root", root}, {"paths", paths}, {"known", {version_a}}});
  EXPECT_FALSE(uneven.ok);
  EXPECT_EQ(uneven.error, "invalid argument `known` for command `fs_read_texts`: expected one string for each path");
}

TEST(ReadTexts, BadRootRefusesTheWholeCall) {
  // The root applies to the whole list, so a bad one fails the call; a bad path would only have
  // put an error in its own place.
  const Reply reply = run("fs_read_texts", {{"root", "relative"}, {"paths", {"settings.json"}}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "root must be absolute");
}

TEST(ReadTexts, NoPathsGiveAnEmptyList) {
  TempFolder tmp;
  const Reply reply = run("fs_read_texts", {{"root", tmp.str()}, {"paths", json::array()}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, json::array());
}

// Every entry is what fs_list_files answers for that path, in order: hidden
// names and folders left out, a missing folder empty, a refused path an error
// in its place.
TEST(ListFilesMany, EachEntryAsListFilesAnswersIt) {
  TempFolder tmp;
  vcm::testing::put_file(tmp / "settings.json", "{}");
  vcm::testing::put_file(tmp / "settings.sync-conflict-20260919-101530-ABCDEFG.json", "{}");
  vcm::testing::put_file(tmp / "cases/a/case.json", "{}");
  vcm::testing::put_file(tmp / "cases/a/case (conflicted copy 2026-09-19).json", "{}");
  // Begins with a dot, so it counts as hidden and must be missing from the listing of cases/a, as
  // must the photos folder.
  vcm::testing::put_file(tmp / "cases/a/.case.json.tmp-1", "{}");
  vcm::testing::put_file(tmp / "cases/a/photos/p.jpg", "x");
  vcm::testing::put_file(tmp / "cases/b/case.json", "{}");
  const std::string root = tmp.str();

  // Names come back sorted: "case (" stands before "case." because a space sorts before a dot. An
  // empty path and "." both list the root itself, and a path that names a file gives an empty
  // list.
  const struct {
    const char* path;
    json entry;
  } cases[] = {
      {"", {"settings.json", "settings.sync-conflict-20260919-101530-ABCDEFG.json"}},
      {"cases/a", {"case (conflicted copy 2026-09-19).json", "case.json"}},
      {"../cases/a", {{"error", "path outside root"}}},
      {"cases/none", json::array()},
      {"cases/b/case.json", json::array()},
      {"/etc", {{"error", "path outside root"}}},
      {"cases/./b/", {"case.json"}},
      {".", {"settings.json", "settings.sync-conflict-20260919-101530-ABCDEFG.json"}},
  };
  json paths = json::array();
  for (const auto& c : cases) paths.push_back(c.path);
  const Reply reply = run("fs_list_files_many", {{"root", root}, {"paths", paths}});
  ASSERT_TRUE(reply.ok) << reply.error;
  ASSERT_TRUE(reply.value.is_array());
  ASSERT_EQ(reply.value.size(), std::size(cases));

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(reply.value[i], cases[i].entry);
    // Asks again through the single command, so the table and fs_list_files both have to agree
    // with the batch entry.
    const Reply single = run("fs_list_files", {{"root", root}, {"path", cases[i].path}});
    const json alone = single.ok ? single.value : json{{"error", single.error}};
    EXPECT_EQ(alone, reply.value[i]);
  }
}

TEST(ListFilesMany, BadRootRefusesTheWholeCallAndNoPathsGiveNothing) {
  // The empty path is a valid one, the root itself, so the refusal can only be due to the relative
  // root.
  const Reply refused = run("fs_list_files_many", {{"root", "relative"}, {"paths", {""}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "root must be absolute");

  TempFolder tmp;
  const Reply empty = run("fs_list_files_many", {{"root", tmp.str()}, {"paths", json::array()}});
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.value, json::array());
}

// A platform that records what it is asked and then answers as its mode says, to test how dispatch
// copes with late, repeated and failing answers.
class FakePlatform : public PlatformServices {
 public:
  enum class Mode { defer, answer_twice, throw_before, throw_after_answer };
  explicit FakePlatform(Mode mode = Mode::defer) : mode_(mode) {}

  void call(const std::string& name, const json& args, Respond respond) override {
    // Recorded before the mode takes effect, so a call that throws is still counted.
    names.push_back(name);
    received_args.push_back(args);
    switch (mode_) {
      case Mode::defer:
        // Keeps the callback for the test to use after dispatch has returned.
        pending = std::move(respond);
        break;
      case Mode::answer_twice:
        respond(Reply::success("first"));
        respond(Reply::success("second"));
        break;
      case Mode::throw_before:
        throw std::runtime_error("no window yet");
      case Mode::throw_after_answer:
        respond(Reply::success("answered"));
        throw std::runtime_error("late");
    }
  }

  std::vector<std::string> names;
  std::vector<json> received_args;
  // Set only by a call in defer mode; until then it is empty and must not be called.
  Respond pending;

 private:
  Mode mode_;
};

TEST(Plugins, PermittedCommandForwardedAndAnsweredLater) {
  FakePlatform platform;
  std::vector<Reply> replies;
  const json args = {{"options", {{"directory", true}}}};
  OpenFolders folders;
  // Calls dispatch directly because run() insists on an immediate reply. The callback refers to
  // `replies`, which therefore has to live until the late answer below.
  dispatch("plugin:dialog|open", args, folders, &platform, [&](Reply r) { replies.push_back(std::move(r)); });

  ASSERT_EQ(platform.names, std::vector<std::string>{"plugin:dialog|open"});
  EXPECT_EQ(platform.received_args.front(), args);
  // Nothing may be sent before the platform answers, not even a placeholder.
  EXPECT_TRUE(replies.empty());

  // Plays the user choosing a folder after dispatch has already returned.
  platform.pending(Reply::success("/home/u/案件"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies.front().ok);
  EXPECT_EQ(replies.front().value, "/home/u/案件");
}

TEST(Plugins, PageHearsOnlyTheFirstAnswer) {
  // A second answer is dropped, and so is an exception after an answer. An exception before any
  // answer becomes a failure with the command name and the exception text, so the page is not left
  // waiting.
  const struct {
    FakePlatform::Mode mode;
    bool ok;
    json value;
    std::string error;
  } cases[] = {
      {FakePlatform::Mode::answer_twice, true, "first", ""},
      {FakePlatform::Mode::throw_after_answer, true, "answered", ""},
      {FakePlatform::Mode::throw_before, false, nullptr, "command plugin:webview|print failed: no window yet"},
  };
  for (const auto& c : cases) {
    FakePlatform platform(c.mode);
    // The count check inside run() is what proves that there was just one reply; the lines below
    // check which one it was.
    const Reply reply = run("plugin:webview|print", json::object(), &platform);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.value);
    EXPECT_EQ(reply.error, c.error);
  }
}

TEST(Plugins, RefusedOrUnavailableNeverReachPlatform) {
  FakePlatform platform;
  // "not allowed" means the command is not permitted, even with a platform present; "not
  // available" means it is permitted but there is no platform to carry it out.
  const struct {
    const char* cmd;
    PlatformServices* platform;
    const char* error;
  } cases[] = {
      {"plugin:dialog|message", &platform, "command plugin:dialog|message not allowed"},
      {"plugin:fs|read_file", &platform, "command plugin:fs|read_file not allowed"},
      {"plugin:shell|execute", &platform, "command plugin:shell|execute not allowed"},
      {"plugin:dialog|open", nullptr, "command plugin:dialog|open not available"},
  };
  for (const auto& c : cases) {
    const Reply reply = run(c.cmd, json::object(), c.platform);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error);
  }
  // The three refused calls were given this platform, so an empty list shows that they were
  // stopped before reaching it.
  EXPECT_TRUE(platform.names.empty());
}

TEST(UnknownCommands, NotFound) {
  FakePlatform platform;
  // Names are matched exactly, capitals included, and "dialog|open" is unknown without its
  // "plugin:" prefix. An empty name leaves no double space in the message.
  const struct {
    const char* cmd;
    const char* error;
  } cases[] = {
      {"fs_nope", "command fs_nope not found"},
      {"FS_EXISTS", "command FS_EXISTS not found"},
      {"dialog|open", "command dialog|open not found"},
      {"", "command not found"},
  };
  for (const auto& c : cases) {
    const Reply reply = run(c.cmd, json::object(), &platform);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, c.error);
  }
  EXPECT_TRUE(platform.names.empty());
}

// The page reads "outside" as an escaping path; a name the page made up must
// not put the word into any other refusal.
TEST(UnknownCommands, NameWithTheWordOutsideIsNotEchoed) {
  for (const char* cmd : {"fs_outside", "plugin:Outside|x", "plugin:dialog|OUTSIDE"}) {
    const Reply reply = run(cmd, json::object());
    EXPECT_FALSE(reply.ok);
    // Searching without the first letter finds both "outside" and "Outside"; the next line covers
    // the name in capitals.
    EXPECT_EQ(reply.error.find("utside"), std::string::npos) << reply.error;
    EXPECT_EQ(reply.error.find("UTSIDE"), std::string::npos) << reply.error;
    // The refusal must still read as a command error, so leaving the name out may not leave the
    // text empty.
    EXPECT_TRUE(reply.error.starts_with("command ")) << reply.error;
  }
}

}  // namespace
}  // namespace vcm::bridge
