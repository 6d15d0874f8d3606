// What passes for a signature picture: a whole PNG of a pad's size, and nothing else.
#include "png_check.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "png_fixture.hpp"

namespace signing {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's namespace
// for a failed EXPECT_EQ to print a word. Any verdict added later would print as too_many_pixels
// until it gets its own branch.
void PrintTo(PngCheck verdict, std::ostream* out) {
  *out << (verdict == PngCheck::png ? "png" : verdict == PngCheck::not_png ? "not_png" : "too_many_pixels");
}
}  // namespace signing

using namespace signing;
using namespace signing_test;

namespace {

TEST(PngCheck, AcceptsOnlyAWholePngOfASignaturesSize) {
  const std::string drawn = png_picture(40, 12);
  // The 25-byte IHDR chunk follows these eight bytes and ends at 33, its CRC filling bytes 29 to
  // 32; flipping byte 30 below therefore hits the CRC alone.
  const std::string magic = drawn.substr(0, 8);
  // Offset of the chunk's type, four bytes past its length field: idat - 4 cuts exactly between
  // two chunks, while idat + 6 is the third data byte, which the stored CRC then no longer fits.
  const std::size_t idat = drawn.find("IDAT");
  // With npos the cuts would go wrong quietly: npos - 4 is still past the end, so substr would
  // return the whole file.
  ASSERT_NE(idat, std::string::npos);
  // The length 13 is 7 + 1 + 5; without it the string would end at the NUL.
  const std::string text = png_chunk("tEXt", std::string("Comment\0hello", 13));
  struct Case {
    const char* what;
    std::string bytes;
    PngCheck verdict;
  };
  // Both limits are tested from each side: 2048 × 2048 is 4194304 pixels and passes, one more row
  // is refused, and 4097 × 1 fails on its side alone. The 100000 × 100000 header sits on a file
  // with 480 pixels, so its verdict has to come from the claimed size, before the missing rows
  // count.
  const Case cases[] = {
      {"as the page draws it", drawn, PngCheck::png},
      {"interlaced", png_interlaced(40, 12), PngCheck::png},
      {"an ancillary chunk", with_chunk_before_end(drawn, text), PngCheck::png},
      // Ancillary chunks are skipped unread: a colour chunk's odd value does not refuse a drawing.
      {"an sRGB chunk of no known intent", with_chunk_after_header(drawn, png_chunk("sRGB", "\x09")), PngCheck::png},
      {"the longest side", png_picture(4096, 1), PngCheck::png},
      {"the most pixels", png_picture(2048, 2048), PngCheck::png},
      {"nothing", "", PngCheck::not_png},
      {"a GIF", std::string("GIF89a\x02\0\x02\0\x80\0\0", 13), PngCheck::not_png},
      {"only the magic", magic, PngCheck::not_png},
      {"text after the magic", magic + "IHDR and then some words", PngCheck::not_png},
      {"cut inside IHDR", drawn.substr(0, 20), PngCheck::not_png},
      {"cut before IDAT", drawn.substr(0, idat - 4), PngCheck::not_png},
      {"cut inside IDAT", drawn.substr(0, idat + 10), PngCheck::not_png},
      {"cut before IEND", drawn.substr(0, drawn.size() - 12), PngCheck::not_png},
      {"cut inside IEND's CRC", drawn.substr(0, drawn.size() - 1), PngCheck::not_png},
      {"a bad CRC on IHDR", with_flipped_byte(drawn, 30), PngCheck::not_png},
      {"a bad CRC on IDAT", with_flipped_byte(drawn, idat + 6), PngCheck::not_png},
      {"a bad CRC on IEND", with_flipped_byte(drawn, drawn.size() - 1), PngCheck::not_png},
      {"a bad CRC on an ancillary chunk",
       with_chunk_before_end(drawn, png_chunk("tEXt", std::string("Comment\0hello", 13), false)), PngCheck::not_png},
      {"an unknown critical chunk before the pixels", with_chunk_after_header(drawn, png_chunk("ABCD", "?")),
       PngCheck::not_png},
      {"an unknown critical chunk after the pixels", with_chunk_before_end(drawn, png_chunk("ABCD", "?")),
       PngCheck::not_png},
      {"compressed pixels beyond the last row", with_claimed_size(drawn, 40, 11), PngCheck::not_png},
      {"too few rows of pixels", with_claimed_size(drawn, 40, 13), PngCheck::not_png},
      {"bytes after IEND", drawn + "<?php", PngCheck::not_png},
      {"a second IEND", drawn + drawn.substr(drawn.size() - 12), PngCheck::not_png},
      {"one pixel too wide", png_picture(4097, 1), PngCheck::too_many_pixels},
      {"one row too many", png_picture(2048, 2049), PngCheck::too_many_pixels},
      {"a header of 100000 × 100000", with_claimed_size(drawn, 100000, 100000), PngCheck::too_many_pixels},
      {"a header of the largest width PNG allows", with_claimed_size(drawn, 0x7fffffff, 1), PngCheck::too_many_pixels},
  };
  for (const auto& c : cases) EXPECT_EQ(check_png(c.bytes), c.verdict) << c.what;
}

}  // namespace
