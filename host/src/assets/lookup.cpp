/*
 * Turns a request path into a packaged entry, names a media type by file ending and unpacks an
 * entry's bytes. The lookup first reduces the path to the form the table uses, then compares
 * exact, case-sensitive names. No state is kept between calls, and a found entry is a pointer into
 * the caller's table, so it lives only as long as that table.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "assets/assets.hpp"

namespace vcm::assets {
namespace {

constexpr std::string_view kStartPage = "index.html";

const Entry* find_exact(std::span<const Entry> entries, std::string_view path) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
  return it == entries.end() ? nullptr : &*it;
}

// The query or fragment is cut first, so slashes just before it become trailing and are trimmed
// too: "/docs/?a=1" gives "docs", and "/" gives an empty path. The result is a view into the
// argument.
std::string_view strip(std::string_view path) {
  if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

const Entry* find(std::span<const Entry> entries, std::string_view request_path) {
  std::string path(strip(request_path));
  if (!path.empty()) {
    for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
      if (const Entry* e = find_exact(entries, candidate)) return e;
    }
  }
  return find_exact(entries, kStartPage);
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  // The whole ending is compared, dot included, so "a.json" is not taken for ".js".
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress(const Entry& entry) {
  std::string out(entry.original_size, '\0');
  // Goes in as the room available and comes back as the bytes written. Data that would exceed
  // original_size makes the decoder fail; the size comparison catches data that ends short.
  std::size_t out_size = out.size();
  auto* dest = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(entry.size, entry.data, &out_size, dest) != BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != entry.original_size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace vcm::assets
