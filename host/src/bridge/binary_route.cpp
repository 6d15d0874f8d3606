/*
 * Serves file reads and writes whose bytes travel as HTTP bodies, with the folder and file named
 * in the query. A request is matched on its path, then on its method; only then are the arguments
 * decoded, the folder checked against the open ones and the file touched. Helpers report trouble
 * by throwing, and the handler turns that into a status and a plain text. The query lookup also
 * serves callers outside the route.
 */
#include "bridge/binary_route.hpp"

#include <cstdint>
#include <optional>
#include <span>

#include "bridge/messages.hpp"
#include "fs/fs_commands.hpp"
#include "fs/utf8.hpp"

namespace vcm::bridge {
namespace {

constexpr std::string_view route_prefix = "/__host__/";
constexpr std::string_view bytes_type = "application/octet-stream";
constexpr std::string_view text_type = "text/plain; charset=utf-8";

HttpResponse reply_text(int status, std::string text) { return {status, std::string(text_type), std::move(text)}; }

// Returns 0 to 15, or -1 for a character that is not a hex digit, which the caller must test
// before combining digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// encodeURIComponent's form: %XX only, a '+' stays a plus; or the form of
// URLSearchParams, which writes a space as '+'.
std::optional<std::string> decode_percent(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+' && plus_is_space) {
      out.push_back(' ');
      continue;
    }
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both digits must lie within s: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes
    // and gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= s.size()) return std::nullopt;
    const int high = hex_value(s[i + 1]);
    const int low = hex_value(s[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

HttpResponse read_bytes(std::string_view query, const OpenFolders& folders) {
  constexpr std::string_view command = "fs_read_bytes";
  const std::string root = query_argument(query, "root", command);
  // Checked before path is looked up, so a folder that is not open is reported even when path is
  // missing as well.
  folders.require(root);
  const std::string path = query_argument(query, "path", command);
  std::optional<std::string> bytes = fs::read_raw(root, path);
  // 204 keeps "nothing there" apart from an existing empty file, which answers 200 with an empty
  // body.
  if (!bytes) return {204, std::string(bytes_type), {}};
  return {200, std::string(bytes_type), std::move(*bytes)};
}

HttpResponse write_bytes(std::string_view query, std::string_view body, const OpenFolders& folders) {
  constexpr std::string_view command = "fs_write_bytes";
  const std::string root = query_argument(query, "root", command);
  folders.require(root);
  const std::string path = query_argument(query, "path", command);
  // The span views the request body without copying it, so body must stay alive until the write
  // returns.
  fs::write_bytes(root, path, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  return reply_text(200, {});
}

}  // namespace

// Splits the query before decoding, so an encoded "&" or "=" inside a value cannot break a pair
// apart. The first matching key decides; later duplicates are never looked at.
std::optional<std::string> find_query_argument(std::string_view query, std::string_view key, std::string_view command,
                                               bool plus_is_space) {
  if (query.starts_with('?')) query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // With no "&" left, the pair was the whole rest, and emptying the query ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);

    // Only the first "=" separates: "path=a=b" gives the value "a=b", and a bare "path" counts as
    // present with an empty value.
    const std::size_t eq = pair.find('=');
    const std::optional<std::string> name = decode_percent(pair.substr(0, eq), plus_is_space);
    // A name that cannot be decoded is skipped as a different key; a bad value is an error only
    // under the key asked for.
    if (!name || *name != key) continue;

    const std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    std::optional<std::string> value = decode_percent(raw, plus_is_space);
    // The JSON path can only carry UTF-8 text; keep both paths accepting the same names.
    if (!value || !fs::is_valid_utf8(*value))
      throw ArgumentError(describe_invalid_argument(key, command, "percent-encoded UTF-8 text"));
    return value;
  }
  return std::nullopt;
}

std::string query_argument(std::string_view query, std::string_view key, std::string_view command, bool plus_is_space) {
  std::optional<std::string> value = find_query_argument(query, key, command, plus_is_space);
  if (!value) throw ArgumentError(describe_missing_argument(key, command));
  return std::move(*value);
}

bool is_binary_route(std::string_view url_path) { return url_path.starts_with(route_prefix); }

// Answers 404 for an unknown route and 405 for a wrong method, both before any argument is read.
HttpResponse handle_binary_route(std::string_view method, std::string_view url_path, std::string_view query,
                                 std::string_view body, const OpenFolders& folders) {
  std::string_view command;
  if (url_path == "/__host__/fs_read_bytes") {
    if (method != "GET") return reply_text(405, "fs_read_bytes takes GET");
    command = "fs_read_bytes";
  } else if (url_path == "/__host__/fs_write_bytes") {
    if (method != "POST") return reply_text(405, "fs_write_bytes takes POST");
    command = "fs_write_bytes";
  } else {
    // The path is not echoed: it comes from the page and could say anything.
    return reply_text(404, "no such host route");
  }

  try {
    // Argument errors become 400. Everything else, including the refusal of a folder that is not
    // open, becomes 500 with the text chosen by describe_current_exception.
    return command == "fs_read_bytes" ? read_bytes(query, folders) : write_bytes(query, body, folders);
  } catch (const ArgumentError& e) {
    return reply_text(400, e.what());
  } catch (...) {
    return reply_text(500, describe_current_exception(command));
  }
}

}  // namespace vcm::bridge
