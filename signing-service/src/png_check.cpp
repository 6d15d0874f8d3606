#include "png_check.hpp"

#include <png.h>

#include <cstring>
#include <new>
#include <vector>

namespace signing {
namespace {

struct Input {
  const png_byte* data;
  std::size_t size;
  std::size_t at;
};

void read_input(png_structp png, png_bytep out, std::size_t length) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  if (length > input->size - input->at) png_error(png, "truncated");
  std::memcpy(out, input->data + input->at, length);
  input->at += length;
}

// Errors and warnings are about a stranger's file: the verdict is all the caller needs.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// libpng leaves by longjmp on any error, so nothing in here may own anything.
PngCheck decode(png_structp png, png_infop info, Input* input, png_bytep row, std::size_t row_size) {
  if (setjmp(png_jmpbuf(png))) return PngCheck::not_png;
  png_set_read_fn(png, input, read_input);
  // A damaged chunk of any kind, not only a critical one, means the file is not what was drawn.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // libpng's own limit would make a huge picture look like a broken one; ours comes next.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Text, colour profiles and the like are skipped unread (their CRCs are still checked), so that
  // no quirk in one can refuse a drawing; then whatever libpng would only excuse is refused,
  // such as compressed data beyond the last row.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_benign_errors(png, 0);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > kMaxSignatureSide || height > kMaxSignatureSide || std::uint64_t{width} * height > kMaxSignaturePixels)
    return PngCheck::too_many_pixels;
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) > row_size) return PngCheck::not_png;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
  png_read_end(png, info);
  // Nothing may ride along after IEND: the stored file is the picture and only the picture.
  return input->at == input->size ? PngCheck::png : PngCheck::not_png;
}

}  // namespace

PngCheck check_png(std::string_view bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  // One row at a time, the widest there can be (16-bit RGBA): the pixels are checked, not kept.
  std::vector<png_byte> row(std::size_t{kMaxSignatureSide} * 8);
  Input input{reinterpret_cast<const png_byte*>(bytes.data()), bytes.size(), 0};
  const PngCheck verdict = decode(png, info, &input, row.data(), row.size());
  png_destroy_read_struct(&png, &info, nullptr);
  return verdict;
}

}  // namespace signing
