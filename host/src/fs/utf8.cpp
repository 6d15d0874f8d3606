#include "fs/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vcm::fs {
namespace {

struct Sequence {
  std::size_t length;  // bytes taken; for an invalid one, its maximal subpart
  bool valid;
};

// Follows the Unicode table of well-formed byte sequences, so overlong forms,
// surrogates and values past U+10FFFF are all refused.
Sequence next_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {1, true};

  std::size_t total = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    total = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    total = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    total = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }

  if (i + 1 >= s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return {1, false};
  std::size_t taken = 2;
  while (taken < total) {
    if (i + taken >= s.size() || byte(i + taken) < 0x80 || byte(i + taken) > 0xBF) return {taken, false};
    ++taken;
  }
  return {total, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Most of a case file is ASCII: skip it eight bytes at a time.
    std::uint64_t chunk;
    while (i + sizeof chunk <= bytes.size()) {
      std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
      if (chunk & 0x8080808080808080ULL) break;
      i += sizeof chunk;
    }
    if (i == bytes.size()) break;
    const Sequence seq = next_sequence(bytes, i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence seq = next_sequence(bytes, i);
    if (seq.valid)
      out.append(bytes.substr(i, seq.length));
    else
      out.append("\xEF\xBF\xBD");
    i += seq.length;
  }
  return out;
}

}  // namespace vcm::fs
