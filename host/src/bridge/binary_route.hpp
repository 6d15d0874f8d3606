#pragma once

// fs_read_bytes and fs_write_bytes as plain HTTP on the app's own URL scheme:
// a file as a JSON array of numbers is several times its size and slow to
// build on both sides, so bytes travel as request and response bodies instead.
//
//   GET  /__host__/fs_read_bytes?root=..&path=..   -> 200 bytes, 204 when nothing is there
//   POST /__host__/fs_write_bytes?root=..&path=..  (body: the bytes) -> 200

#include <optional>
#include <string>
#include <string_view>

#include "bridge/open_folders.hpp"

namespace vcm::bridge {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;  // raw bytes
};

// Whether url_path (no query) belongs to the host rather than to the page's files.
bool is_binary_route(std::string_view url_path);

// The first value for key in a query (a leading '?' is tolerated, values
// percent-encoded as encodeURIComponent does, or with plus_is_space as
// URLSearchParams does); nullopt when the key is absent. Throws ArgumentError
// naming the key and the command when a value cannot be decoded to UTF-8 text.
std::optional<std::string> find_query_argument(std::string_view query, std::string_view key, std::string_view command,
                                               bool plus_is_space = false);
// As above, but a missing key is an ArgumentError too.
std::string query_argument(std::string_view query, std::string_view key, std::string_view command,
                           bool plus_is_space = false);

// query is the part after '?' (a leading '?' is tolerated), values percent-encoded. Works only
// in the folders `folders` allows.
HttpResponse handle_binary_route(std::string_view method, std::string_view url_path, std::string_view query,
                                 std::string_view body, const OpenFolders& folders);

}  // namespace vcm::bridge
