/*
 * Drives the raw-byte file route with request strings and checks status, content type, body and
 * what ends up on disk. query_for builds the escaped query, and route() marks the folder it names
 * as opened before handing the request to handle_binary_route, so refusals seen here concern the
 * request itself and not an unopened folder. Each test works in a TempFolder of its own.
 */
#include "bridge/binary_route.hpp"

#include <gtest/gtest.h>

#include "bridge/messages.hpp"
#include "test_support.hpp"

namespace vcm::bridge {
namespace {

using vcm::testing::all_names;
using vcm::testing::file_content;
using vcm::testing::put_file;
using vcm::testing::TempFolder;
namespace sfs = std::filesystem;

constexpr const char* text_type = "text/plain; charset=utf-8";

// encodeURIComponent, as the page builds its query strings.
std::string encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    // Shifting a negative char would index outside `hex`, so the byte is made unsigned first. For
    // '+', 0x2B, the two digits are hex[2] and hex[11], giving "%2B"; a Chinese character gives
    // three such groups, one for each UTF-8 byte.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::string query_for(const std::string& root, const std::string& path) {
  return "root=" + encode(root) + "&path=" + encode(path);
}

// handle_binary_route with the folder the query names opened by the user.
HttpResponse route(std::string_view method, std::string_view url_path, std::string_view query, std::string_view body) {
  // A new OpenFolders for each call, so no permission carries over from an earlier request.
  OpenFolders folders;
  try {
    // A missing or unreadable root leaves the set empty and the exception is dropped, because the
    // handler must report the bad argument itself. The name "test" would appear only in that
    // dropped message.
    if (auto root = find_query_argument(query, "root", "test")) folders.allow(*root);
  } catch (const ArgumentError&) {
  }
  return handle_binary_route(method, url_path, query, body, folders);
}

// The prefix counts only at the very start and with its closing slash: "/__host__" alone is not a
// host path, while an unknown name after the slash is, and is refused later by the handler.
TEST(BinaryRoute, RecognisesHostPathsOnly) {
  EXPECT_TRUE(is_binary_route("/__host__/fs_read_bytes"));
  EXPECT_TRUE(is_binary_route("/__host__/whatever"));
  EXPECT_FALSE(is_binary_route("/index.html"));
  EXPECT_FALSE(is_binary_route("/assets/__host__/fs_read_bytes"));
  EXPECT_FALSE(is_binary_route("/__host__"));
}

TEST(BinaryRoute, RoundTripOfEveryByteValue) {
  TempFolder tmp;
  std::string bytes;
  // Gives 256 different bytes, followed by five more with two NULs in front, 261 in total. Text
  // handling anywhere on the way would cut or alter them.
  for (int b = 255; b >= 0; --b) bytes.push_back(static_cast<char>(b));
  bytes += std::string("\0\0end", 5);
  const std::string query = query_for(tmp.str(), "photos/scan.bin");

  // The photos folder does not exist yet, so the write has to create it.
  const HttpResponse written = route("POST", "/__host__/fs_write_bytes", query, bytes);
  EXPECT_EQ(written.status, 200) << written.body;
  EXPECT_TRUE(written.body.empty());
  EXPECT_EQ(file_content(tmp / "photos/scan.bin"), bytes);

  const HttpResponse read = route("GET", "/__host__/fs_read_bytes", query, "");
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.content_type, "application/octet-stream");
  EXPECT_EQ(read.body, bytes);
}

// Status alone tells the page whether a file was there, since the body is empty in each of these
// cases. A folder counts as no file.
TEST(BinaryRoute, NothingThereIs204ButEmptyFileIs200) {
  TempFolder tmp;
  put_file(tmp / "empty.bin", "");
  sfs::create_directory(tmp / "folder");
  const struct {
    const char* path;
    int status;
  } cases[] = {{"empty.bin", 200}, {"missing.bin", 204}, {"folder", 204}};
  for (const auto& c : cases) {
    const HttpResponse r = route("GET", "/__host__/fs_read_bytes", query_for(tmp.str(), c.path), "");
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_TRUE(r.body.empty()) << c.path;
  }
}

TEST(BinaryRoute, DecodesPercentEncodedNames) {
  TempFolder tmp;
  const std::string root = (tmp / "資料 夾+1").string();
  sfs::create_directory(root);
  const std::string query = query_for(root, "案件/0001 王/照片.jpg");
  // Make sure the query really carries escapes; otherwise the round trip below would prove nothing
  // about decoding. The second one is the '+' in the folder name.
  ASSERT_NE(query.find("%E6%A1%88"), std::string::npos);
  ASSERT_NE(query.find("%2B"), std::string::npos);

  EXPECT_EQ(route("POST", "/__host__/fs_write_bytes", query, "jpg").status, 200);
  EXPECT_EQ(file_content(tmp / "資料 夾+1/案件/0001 王/照片.jpg"), "jpg");

  // A bare '+' is a plus, not a space; the order of the pairs does not matter.
  put_file(tmp / "a+b.bin", "plus");
  // Here path comes first and its '+' is left unescaped, which encode() would never do.
  const std::string reversed = "path=a+b.bin&root=" + encode(tmp.str());
  EXPECT_EQ(route("GET", "/__host__/fs_read_bytes", reversed, "").body, "plus");
}

TEST(BinaryRoute, ErrorsCarryStatusAndText) {
  TempFolder tmp;
  // Makes `taken` a folder, so that writing a file of that name fails in the operating system.
  put_file(tmp / "taken/inner", "x");
  const std::string root = encode(tmp.str());
  // Arguments that cannot be read give 400 and name the argument and command; a request that is
  // understood but refused or failing gives 500. "a%2" lacks a hex digit, "%FF" decodes to a byte
  // that cannot occur in UTF-8, and "..%2Fx" becomes "../x".
  const struct {
    const char* label;
    const char* method;
    const char* route;
    std::string query;
    int status;
    std::string body;
  } cases[] = {
      {"missing_root", "GET", "/__host__/fs_read_bytes", "path=a.bin", 400,
       "missing argument `root` for command `fs_read_bytes`"},
      {"missing_path", "POST", "/__host__/fs_write_bytes", "root=" + root, 400,
       "missing argument `path` for command `fs_write_bytes`"},
      {"broken_escape", "GET", "/__host__/fs_read_bytes", "root=" + root + "&path=a%2", 400,
       "invalid argument `path` for command `fs_read_bytes`: expected percent-encoded UTF-8 text"},
      {"not_utf8", "GET", "/__host__/fs_read_bytes", "root=" + root + "&path=%FF", 400,
       "invalid argument `path` for command `fs_read_bytes`: expected percent-encoded UTF-8 text"},
      {"climbing", "GET", "/__host__/fs_read_bytes", "root=" + root + "&path=..%2Fx", 500, "path outside root"},
      {"relative_root", "POST", "/__host__/fs_write_bytes", "root=data&path=x", 500, "root must be absolute"},
      {"os_error", "POST", "/__host__/fs_write_bytes", "root=" + root + "&path=taken", 500,
       "Is a directory (os error 21)"},
      {"no_name", "POST", "/__host__/fs_write_bytes", "root=" + root + "&path=", 500, "invalid file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const HttpResponse r = route(c.method, c.route, c.query, "body");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, text_type);
  }
  // The failed writes must leave nothing behind, neither a target nor a temporary file.
  EXPECT_EQ(all_names(tmp.path()), std::set<std::string>{"taken"});
}

TEST(BinaryRoute, WrongMethodOrUnknownRouteTouchesNothing) {
  TempFolder tmp;
  const std::string query = query_for(tmp.str(), "f.bin");
  // A known route with the wrong method is 405, an unknown route is 404. The trailing slash in
  // "fs_write_bytes/" makes it a different, unknown route.
  const struct {
    const char* method;
    const char* route;
    int status;
  } cases[] = {
      {"POST", "/__host__/fs_read_bytes", 405},   {"GET", "/__host__/fs_write_bytes", 405},
      {"PUT", "/__host__/fs_write_bytes", 405},   {"POST", "/__host__/fs_write_text", 404},
      {"POST", "/__host__/fs_write_bytes/", 404}, {"GET", "/__host__/", 404},
  };
  for (const auto& c : cases) {
    const HttpResponse r = route(c.method, c.route, query, "data");
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.route;
    EXPECT_FALSE(r.body.empty());
    // The page takes this word as a sign of an escaping path, so a routing refusal must not
    // contain it.
    EXPECT_EQ(r.body.find("outside"), std::string::npos);
  }
  EXPECT_TRUE(all_names(tmp.path()).empty());
}

}  // namespace
}  // namespace vcm::bridge
