// Real PNG files written by libpng, and the damaged or hostile files a stranger could send instead.
#pragma once

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace signing_test {

// A stroke across a transparent pad, as the customer's page sends it; `noise` makes every pixel
// differ, so the file cannot compress below its pixels' size.
inline std::string png_picture(std::uint32_t width, std::uint32_t height, bool noise = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      png_byte* p = &pixels[(std::size_t{y} * width + x) * 4];
      if (noise) {
        for (int c = 0; c < 4; ++c) p[c] = static_cast<png_byte>((seed = seed * 1103515245 + 12345) >> 16);
      } else if (x * height / width == y) {
        p[3] = 255;  // black ink on the diagonal
      }
    }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  out.resize(size);
  return out;
}

// libpng leaves by longjmp on an error, so nothing in here may own anything.
inline bool write_interlaced(png_structp png, png_infop info, std::string* out, png_bytepp rows, std::uint32_t width,
                             std::uint32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep data, std::size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// The same stroke written Adam7-interlaced, as some encoders do; libpng's simplified API cannot.
inline std::string png_interlaced(std::uint32_t width, std::uint32_t height) {
  std::vector<png_byte> pixels(std::size_t{width} * height * 2);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = &pixels[std::size_t{y} * width * 2];
    rows[y][(y * width / height) * 2 + 1] = 255;
  }
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = write_interlaced(png, info, &out, rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("cannot write an interlaced PNG");
  return out;
}

inline std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xffffffff;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string be32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A chunk with a correct CRC unless told otherwise.
inline std::string png_chunk(const std::string& type, const std::string& data, bool good_crc = true) {
  const std::string body = type + data;
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32_of(body) ^ (good_crc ? 0u : 1u));
}

// The file with `chunk` placed just before its IEND (the last 12 bytes).
inline std::string with_chunk_before_end(const std::string& png, const std::string& chunk) {
  return png.substr(0, png.size() - 12) + chunk + png.substr(png.size() - 12);
}

// The file with `chunk` placed just after its IHDR, before any pixels.
inline std::string with_chunk_after_header(const std::string& png, const std::string& chunk) {
  return png.substr(0, 33) + chunk + png.substr(33);
}

// The file whose IHDR, still with a correct CRC, claims another size: no more pixels come.
inline std::string with_claimed_size(std::string png, std::uint32_t width, std::uint32_t height) {
  png.replace(16, 8, be32(width) + be32(height));
  png.replace(29, 4, be32(crc32_of(std::string_view(png).substr(12, 17))));
  return png;
}

// The file with one byte flipped.
inline std::string with_flipped_byte(std::string png, std::size_t at) {
  png[at] = static_cast<char>(png[at] ^ 0x20);
  return png;
}

}  // namespace signing_test
