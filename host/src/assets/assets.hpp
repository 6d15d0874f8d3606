// The page's files, packaged into the executable brotli-compressed, and the
// rule that maps a requested path onto one of them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vcm::assets {

struct Entry {
  std::string_view path;  // relative to the page root, no leading "/"
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// The table generated at build time from the built page.
std::span<const Entry> packaged();

// The entry served for a request path: as asked, then + ".html", then
// + "/index.html", else the start page. Null only when the table has no
// start page at all.
const Entry* find(std::span<const Entry> entries, std::string_view request_path);

std::string_view content_type(std::string_view path);

// The original bytes, or nullopt when the packaged data is damaged.
std::optional<std::string> decompress(const Entry& entry);

}  // namespace vcm::assets
