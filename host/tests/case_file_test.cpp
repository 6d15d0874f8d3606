/*
 * Tests serving files from a case folder, whole or shrunk to a thumbnail, along with the query
 * parser, size calculation, type guess and cache behind it. Pictures are generated in memory,
 * encoded with gdk-pixbuf, served, then decoded again so that size, format and colours can be
 * compared. CaseFileTest gives each test a new folder and a new cache, and get() runs a request
 * against both. Requests without `max` return the file as stored; with `max` they go through
 * decoding and the cache.
 */
#include "media/case_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "test_support.hpp"

namespace vcm::media {
namespace {

using vcm::testing::file_content;
using vcm::testing::put_file;
using vcm::testing::TempFolder;
namespace sfs = std::filesystem;

// As URLSearchParams writes a query: a space becomes '+'.
std::string form_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Fewer characters stay bare than in encodeURIComponent: '~', '!', the apostrophe and the
    // brackets are escaped here, and only '-', '_', '.' and '*' pass unchanged.
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        std::string_view("-_.*").find(c) != std::string_view::npos) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// A picture with a red left half and a blue right half (transparent on the
// right when it has alpha), so a turn shows in where the colours end up.
GdkPixbuf* two_halves(int width, int height, bool alpha) {
  // The caller owns the returned reference; in these tests encoded() takes it over.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the stride, not by width times channels, because gdk-pixbuf may pad
      // each row.
      guchar* p = pixels + y * stride + x * channels;
      const bool left = x < width / 2;
      p[0] = left ? 230 : 20;
      p[1] = 20;
      p[2] = left ? 20 : 230;
      if (alpha) p[3] = left ? 255 : 0;
    }
  }
  return picture;
}

// Takes over the caller's reference to `picture` and releases it before the check, so it is freed
// when encoding fails as well.
std::string encoded(GdkPixbuf* picture, const char* format) {
  gchar* data = nullptr;
  gsize size = 0;
  // Options are key and value pairs ended by a null pointer. Quality is passed for JPEG only; the
  // PNG call ends its list at once.
  const bool saved = std::string_view(format) == "jpeg"
                         ? gdk_pixbuf_save_to_buffer(picture, &data, &size, format, nullptr, "quality", "90", nullptr)
                         : gdk_pixbuf_save_to_buffer(picture, &data, &size, format, nullptr, nullptr);
  g_object_unref(picture);
  if (!saved) throw std::runtime_error("cannot encode a test picture");
  // Copied with an explicit size, since image data contains NULs, and before g_free releases the
  // buffer.
  std::string out(data, size);
  g_free(data);
  return out;
}

// A JPEG carrying an EXIF orientation, as phones store a photo taken upright.
std::string with_orientation(const std::string& jpeg, std::uint8_t orientation) {
  // A big-endian TIFF block with one directory entry: the orientation tag 0x0112, type 3 (a 16-bit
  // number), count 1. The value is the last \0 of the nine-byte string followed by `orientation`,
  // then two bytes of padding and a zero offset for "no further directory". The lengths are given
  // because the literals contain NULs.
  const std::string tiff = std::string("MM\0\x2A\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                           std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + static_cast<char>(orientation) +
                           std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The length field counts its own two bytes but not the FF E1 marker. Here that is 6 + 26 + 2 =
  // 34, stored as 00 22.
  const std::size_t length = payload.size() + 2;
  const std::string segment =
      std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
  // The first two bytes are the JPEG start marker, which has to stay in front; the EXIF segment
  // goes directly after it.
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// A decoded picture copied out of gdk-pixbuf, so it stays usable after the loader is gone. A
// failed decode leaves width and height 0 and `format` empty.
struct Decoded {
  int width = 0;
  int height = 0;
  std::string format;
  bool alpha = false;
  std::array<guchar, 3> rgb(int x, int y) const {
    // No bounds check: x and y must lie inside the picture, and a Decoded from a failed decode has
    // no pixels to read.
    const auto* p = reinterpret_cast<const guchar*>(pixels.data()) + y * stride + x * channels;
    return {p[0], p[1], p[2]};
  }
  std::string pixels;
  int stride = 0;
  int channels = 0;
};

Decoded decode(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Decoded d;
  const bool ok =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  // The && above skips the close when the write fails, yet a loader has to be closed before its
  // last reference is dropped.
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  // The pixbuf belongs to the loader, so what is needed from it is copied before the unref below.
  if (GdkPixbuf* p = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    d.width = gdk_pixbuf_get_width(p);
    d.height = gdk_pixbuf_get_height(p);
    d.alpha = gdk_pixbuf_get_has_alpha(p);
    d.stride = gdk_pixbuf_get_rowstride(p);
    d.channels = gdk_pixbuf_get_n_channels(p);
    // The byte length leaves out padding after the last row, so it can be less than stride times
    // height; rgb() stays within it for coordinates inside the picture.
    d.pixels.assign(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(p)), gdk_pixbuf_get_byte_length(p));
    if (GdkPixbufFormat* f = gdk_pixbuf_loader_get_format(loader)) {
      gchar* name = gdk_pixbuf_format_get_name(f);
      d.format = name;
      g_free(name);
    }
  }
  g_object_unref(loader);
  return d;
}

// The limits sit well away from the painted 230 and 20, because JPEG compression and scaling shift
// the values a little.
bool reddish(std::array<guchar, 3> c) { return c[0] > 150 && c[2] < 100; }
bool bluish(std::array<guchar, 3> c) { return c[2] > 150 && c[0] < 100; }

class CaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 400 by 300 and opaque, while the PNG is 300 by 400 with alpha: together they cover both
    // orientations and both thumbnail formats.
    put_file(tmp / "cases/0001 王/photos/W01_front.jpg", encoded(two_halves(400, 300, false), "jpeg"));
    put_file(tmp / "cases/0001 王/photos/W01_plan.png", encoded(two_halves(300, 400, true), "png"));
    put_file(tmp / "cases/0001 王/attachments/notes.txt", "量尺寸備註\n");
  }

  // Leaving out `max` asks for the whole file; a value asks for a thumbnail that fits a square of
  // that size.
  bridge::HttpResponse get(const std::string& path, std::optional<int> max = std::nullopt) {
    return serve_case_file({tmp.str(), path, max}, cache);
  }

  TempFolder tmp;
  // One mebibyte of budget, ample for the small thumbnails made here, so none is pushed out in the
  // middle of a test.
  ThumbnailCache cache{1 << 20};
};

// This query follows form rules, where '+' means a space: "My Cases" arrives as "My+Cases". The
// binary route reads a bare '+' as a plus instead, so the two parsers are not interchangeable.
TEST(CaseFileQuery, TakesRootPathAndMax) {
  const struct {
    const char* label;
    std::string query;
    std::string root, path;
    std::optional<int> max;
  } cases[] = {
      {"plain", "root=%2Fdata&path=cases%2Fa.jpg", "/data", "cases/a.jpg", std::nullopt},
      {"spaces_and_chinese",
       "root=" + form_encode("/home/me/My Cases") + "&path=" + form_encode("cases/0001 王/照片.jpg"),
       "/home/me/My Cases", "cases/0001 王/照片.jpg", std::nullopt},
      {"smallest", "root=%2Fd&path=a&max=16", "/d", "a", 16},
      {"largest_any_order", "max=4096&path=a&root=%2Fd", "/d", "a", 4096},
      {"leading_question_mark", "?root=%2Fd&path=a&max=480", "/d", "a", 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Status 0 and no text to begin with; the parser fills this in when it refuses, and the text
    // is printed if a good query is turned down.
    QueryRefusal refusal{0, ""};
    const std::optional<CaseFileQuery> q = parse_case_file_query(c.query, refusal);
    ASSERT_TRUE(q) << refusal.text;
    EXPECT_EQ(q->root, c.root);
    EXPECT_EQ(q->path, c.path);
    EXPECT_EQ(q->max, c.max);
  }
}

TEST(CaseFileQuery, RefusesBadArgumentsWith400) {
  // One message covers values out of range, such as 15 and 4097, and values that are no plain
  // whole number, such as "320px", "3.5e2" or nothing at all. The eleven-digit case also exceeds a
  // 32-bit int, so it must not wrap round into the valid range.
  const std::string max_text =
      "invalid argument `max` for command `case_file`: expected a whole number from 16 to 4096";
  const struct {
    const char* query;
    std::string text;
  } cases[] = {
      {"path=a", "missing argument `root` for command `case_file`"},
      {"root=%2Fd", "missing argument `path` for command `case_file`"},
      {"root=%2Fd&path=a%2", "invalid argument `path` for command `case_file`: expected percent-encoded UTF-8 text"},
      {"root=%2Fd&path=%FF", "invalid argument `path` for command `case_file`: expected percent-encoded UTF-8 text"},
      {"root=%2Fd&path=a&max=15", max_text},
      {"root=%2Fd&path=a&max=4097", max_text},
      {"root=%2Fd&path=a&max=", max_text},
      {"root=%2Fd&path=a&max=-320", max_text},
      {"root=%2Fd&path=a&max=320px", max_text},
      {"root=%2Fd&path=a&max=3.5e2", max_text},
      {"root=%2Fd&path=a&max=+320", max_text},
      {"root=%2Fd&path=a&max=99999999999", max_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    QueryRefusal refusal{0, ""};
    EXPECT_FALSE(parse_case_file_query(c.query, refusal));
    EXPECT_EQ(refusal.status, 400);
    EXPECT_EQ(refusal.text, c.text);
  }
}

// 4032 by 3024 at 480 gives 480 and 3024 * 480 / 4032 = 360. For 10000 by 1 at 320 the short side
// would come to 0.032, so it is held at 1 pixel. A picture already inside the limit keeps its
// size.
TEST(FitWithin, ShrinksTheLongerSideAndNeverEnlarges) {
  const struct {
    Size image;
    int max;
    Size expected;
  } cases[] = {
      {{4000, 3000}, 320, {320, 240}}, {{3000, 4000}, 320, {240, 320}}, {{4032, 3024}, 480, {480, 360}},
      {{320, 200}, 320, {320, 200}},   {{100, 50}, 320, {100, 50}},     {{10000, 1}, 320, {320, 1}},
      {{1, 10000}, 16, {1, 16}},       {{333, 333}, 100, {100, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within(c.image, c.max), c.expected) << c.image.width << "x" << c.image.height << " at " << c.max;
  }
}

TEST(ContentType, ByExtensionElseByContent) {
  // Only the beginning of the file is handed over, so the type must be recognised from the
  // signature and not from a full decode.
  const std::string png_head = encoded(two_halves(4, 4, false), "png").substr(0, 64);
  const struct {
    const char* name;
    std::string head;
    const char* type;
  } cases[] = {
      {"W01_front.JPG", "", "image/jpeg"},
      {"IMG_0001.heic", "", "image/heic"},
      {"scan.webp", "", "image/webp"},
      {"報價單.pdf", "%PDF-1.7", "application/pdf"},
      {"no_extension", png_head, "image/png"},
      {"notes.txt", "plain words\n", "text/plain"},
      {"mystery", std::string("\0\x01\x02\xFE", 4), "application/octet-stream"},
  };
  // The extension is matched without regard to case, and with an empty head it has to be enough
  // alone. A name without an extension is judged by its bytes.
  for (const auto& c : cases) EXPECT_EQ(guess_content_type(c.name, c.head), c.type) << c.name;
}

TEST_F(CaseFileTest, WholeFilesComeAsTheyAreWithTheirType) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"cases/0001 王/photos/W01_front.jpg", "image/jpeg"},
      {"cases/0001 王/photos/W01_plan.png", "image/png"},
      {"cases/0001 王/attachments/notes.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    const bridge::HttpResponse r = get(c.path);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.content_type, c.type);
    // Compared byte for byte: without `max` a picture must not be encoded anew.
    EXPECT_EQ(r.body, file_content(tmp / c.path)) << c.path;
  }
}

TEST_F(CaseFileTest, ThumbnailsFitMaxAndKeepTransparencyAsPng) {
  // 400 by 300 at 160 scales by 0.4 to 160 by 120; at 4096 it stays as large as it was. The PNG,
  // 300 by 400 at 100, becomes 75 by 100.
  const struct {
    const char* path;
    int max;
    int width, height;
    const char* type;
    const char* format;
  } cases[] = {
      {"cases/0001 王/photos/W01_front.jpg", 160, 160, 120, "image/jpeg", "jpeg"},
      {"cases/0001 王/photos/W01_front.jpg", 4096, 400, 300, "image/jpeg", "jpeg"},
      {"cases/0001 王/photos/W01_plan.png", 100, 75, 100, "image/png", "png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.max));
    const bridge::HttpResponse r = get(c.path, c.max);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.content_type, c.type);
    const Decoded d = decode(r.body);
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.alpha, std::string_view(c.format) == "png");
    // Two pixels from the left edge, halfway down: inside the red half, which is also the opaque
    // half of the PNG.
    EXPECT_TRUE(reddish(d.rgb(2, d.height / 2)));
  }
}

TEST_F(CaseFileTest, PhonePhotosAreTurnedUpright) {
  // Orientation 6: stored lying on its side, shown turned a quarter clockwise,
  // so the stored left half ends up on top.
  put_file(tmp / "cases/0001 王/photos/W02_side.jpg",
           with_orientation(encoded(two_halves(200, 100, false), "jpeg"), 6));
  // Stored as 200 by 100 and shown as 100 by 200, so a limit of 50 on the longer side gives 25 by
  // 50. If the turn were left out, the result would be 50 by 25.
  const bridge::HttpResponse r = get("cases/0001 王/photos/W02_side.jpg", 50);
  ASSERT_EQ(r.status, 200) << r.body;
  const Decoded d = decode(r.body);
  EXPECT_EQ(d.width, 25);
  EXPECT_EQ(d.height, 50);
  // Row 5 lies in the upper half and row 45 in the lower. Red on top also tells a clockwise turn
  // from an anticlockwise one, which has the same size.
  EXPECT_TRUE(reddish(d.rgb(12, 5)));
  EXPECT_TRUE(bluish(d.rgb(12, 45)));
}

// A PNG that says it is 25,000 pixels square: 2.5 GB once decoded, a few hundred bytes here.
std::string pixel_bomb() {
  const auto crc = [](std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const unsigned char b : bytes) {
      c ^= b;
      // One bit of CRC-32 without a table. `0u - (c & 1u)` is all ones when the low bit is set and
      // zero otherwise, so the polynomial is applied only when a one is shifted out.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  // PNG stores numbers with the highest byte first: 25000 is 0x61A8 and becomes 00 00 61 A8.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto chunk = [&](std::string_view type, const std::string& data) {
    const std::string body = std::string(type) + data;
    // The length counts the data alone, while the checksum covers the chunk type and the data.
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc(body));
  };
  const std::string header = be32(25000) + be32(25000) + std::string("\x08\x02\x00\x00\x00", 5);
  // The 64 zero bytes are no valid compressed stream, so a reader that went on to the pixels would
  // meet damaged data. The 413 expected for this file therefore has to rest on the size in the
  // header.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", std::string(64, '\0')) +
         chunk("IEND", "");
}

TEST_F(CaseFileTest, RefusalsCarryTheirStatus) {
  put_file(tmp / "cases/0001 王/photos/bomb.png", pixel_bomb());
  // Sparse: the size is what counts, not what the disk holds.
  put_file(tmp / "cases/0001 王/attachments/huge.pdf", "");
  // One byte over the limit for whole files, the smallest size that must be refused.
  sfs::resize_file(tmp / "cases/0001 王/attachments/huge.pdf", kMaxFileBytes + 1);
  TempFolder elsewhere;
  // A real picture, so if a link were followed out of the folder, the answer would be a 200 and
  // not a decoding failure.
  put_file(elsewhere / "secret.jpg", file_content(tmp / "cases/0001 王/photos/W01_front.jpg"));
  sfs::create_symlink(elsewhere / "secret.jpg", tmp / "cases/0001 王/photos/link_out.jpg");
  sfs::create_symlink(elsewhere.path(), tmp / "cases/elsewhere");
  sfs::create_directories(tmp / "cases/0001 王/empty");
  // Opening a pipe for reading normally waits for a writer, and none comes here; the handler must
  // answer 404 without getting stuck.
  ASSERT_EQ(::mkfifo((tmp / "cases/0001 王/photos/pipe.jpg").c_str(), 0600), 0);
  // Leaving the root is 403, also through links; a relative root is 400; something absent or not a
  // regular file is 404. Content that does not decode as a picture is 415, and too many bytes or
  // pixels is 413.
  const struct {
    const char* label;
    std::string root;
    std::string path;
    std::optional<int> max;
    int status;
  } cases[] = {
      {"climbing", tmp.str(), "cases/../../secret.jpg", std::nullopt, 403},
      {"absolute", tmp.str(), (elsewhere / "secret.jpg").string(), 160, 403},
      {"link_to_a_file_outside", tmp.str(), "cases/0001 王/photos/link_out.jpg", std::nullopt, 403},
      {"through_a_linked_folder", tmp.str(), "cases/elsewhere/secret.jpg", 160, 403},
      {"relative_root", "data", "cases/a.jpg", std::nullopt, 400},
      {"missing", tmp.str(), "cases/0001 王/photos/gone.jpg", 160, 404},
      {"under_a_file", tmp.str(), "cases/0001 王/attachments/notes.txt/x", std::nullopt, 404},
      {"folder", tmp.str(), "cases/0001 王/empty", std::nullopt, 404},
      {"pipe", tmp.str(), "cases/0001 王/photos/pipe.jpg", 160, 404},
      {"missing_root", (tmp / "nowhere").string(), "cases/a.jpg", std::nullopt, 404},
      {"not_an_image", tmp.str(), "cases/0001 王/attachments/notes.txt", 160, 415},
      {"too_many_pixels", tmp.str(), "cases/0001 王/photos/bomb.png", 160, 413},
      {"too_large_whole", tmp.str(), "cases/0001 王/attachments/huge.pdf", std::nullopt, 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bridge::HttpResponse r = serve_case_file({c.root, c.path, c.max}, cache);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(r.body.empty());
    // Several of the refused paths contain this word, so finding it would mean the answer repeats
    // the path.
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
}

TEST_F(CaseFileTest, LinksThatStayInsideAreServed) {
  // The target is relative to the link's own folder, so it resolves to the neighbouring photo
  // inside the root.
  sfs::create_symlink("W01_front.jpg", tmp / "cases/0001 王/photos/same.jpg");
  EXPECT_EQ(get("cases/0001 王/photos/same.jpg").status, 200);
  // The data folder itself may sit behind a link.
  TempFolder other;
  sfs::create_symlink(tmp.path(), other / "data");
  // The root has to be resolved through its link before the file is compared with it; otherwise
  // the photo would seem to lie outside.
  const bridge::HttpResponse r =
      serve_case_file({(other / "data").string(), "cases/0001 王/photos/W01_front.jpg", 160}, cache);
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST_F(CaseFileTest, CacheAnswersAgainUntilTheFileChanges) {
  const sfs::path photo = tmp / "cases/0001 王/photos/W01_front.jpg";
  const bridge::HttpResponse first = get("cases/0001 王/photos/W01_front.jpg", 160);
  ASSERT_EQ(first.status, 200);

  // Same size and same time: only a cache can still answer with the picture.
  const auto stamp = sfs::last_write_time(photo);
  // Overwrites the photo with as many 'x' bytes as it had, which no image loader can decode.
  put_file(photo, std::string(sfs::file_size(photo), 'x'));
  // Writing has just changed the time, so the old one is put back afterwards; otherwise the next
  // request would count as a changed file.
  sfs::last_write_time(photo, stamp);
  const bridge::HttpResponse again = get("cases/0001 王/photos/W01_front.jpg", 160);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  // Another size is decoded on its own.
  EXPECT_EQ(get("cases/0001 王/photos/W01_front.jpg", 80).status, 415);

  // Two seconds is a clear step even where file times are coarse. The entry no longer matches, so
  // the 'x' bytes are decoded and refused.
  sfs::last_write_time(photo, stamp + std::chrono::seconds(2));
  EXPECT_EQ(get("cases/0001 王/photos/W01_front.jpg", 160).status, 415);
}

TEST(ThumbnailCache, KeepsWithinBudgetDroppingTheLeastRecentlyUsed) {
  // Each thumbnail below has 10 bytes: two make 20 and fit into 25, a third would make 30 and
  // forces one out.
  ThumbnailCache cache(25);
  const auto thumb = [](char c) {
    return std::make_shared<const Thumbnail>(Thumbnail{"image/jpeg", std::string(10, c)});
  };
  // Within the test, these keys differ by path alone; the other three parts stay the same until
  // the last check.
  const auto key = [](const char* path) { return ThumbnailCache::Key{path, 160, 100, 7}; };
  cache.put(key("/a"), thumb('a'));
  cache.put(key("/b"), thumb('b'));
  // A successful find counts as use. Without this line /a would be the oldest and would be dropped
  // when /c comes in.
  ASSERT_TRUE(cache.find(key("/a")));  // now /b is the oldest
  cache.put(key("/c"), thumb('c'));
  EXPECT_TRUE(cache.find(key("/a")));
  EXPECT_FALSE(cache.find(key("/b")));
  EXPECT_EQ(cache.find(key("/c"))->bytes, std::string(10, 'c'));

  // Larger than the whole budget: served, never kept, and pushes nothing out.
  cache.put(key("/huge"), std::make_shared<const Thumbnail>(Thumbnail{"image/png", std::string(26, 'h')}));
  EXPECT_FALSE(cache.find(key("/huge")));
  EXPECT_TRUE(cache.find(key("/a")));

  // A changed file misses, and the stale copy is gone for good.
  EXPECT_FALSE(cache.find(ThumbnailCache::Key{"/a", 160, 100, 8}));
  // The lookup with 8 removed the entry stored under 7, so asking with the old key misses as well.
  EXPECT_FALSE(cache.find(key("/a")));
}

}  // namespace
}  // namespace vcm::media
