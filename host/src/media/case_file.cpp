/*
 * Answers a request for one file of a data folder, either whole or as a reduced picture.
 * parse_case_file_query checks the query text first; serve_case_file then opens the file, and
 * without a max returns its bytes with a guessed content type. With a max it looks in the
 * ThumbnailCache, and on a miss decodes, turns upright, encodes and stores the picture. Failures
 * become HTTP statuses instead of leaving as exceptions. The cache is the state shared between
 * requests and guards itself with a mutex.
 */
#include "media/case_file.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "bridge/messages.hpp"
#include "fs/descriptor.hpp"
#include "fs/fs_commands.hpp"

namespace vcm::media {
namespace {

constexpr std::string_view kCommand = "case_file";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::size_t kChunk = 64 * 1024;

bridge::HttpResponse reply_text(int status, std::string text) {
  return {status, std::string(kTextType), std::move(text)};
}

using fs::Descriptor;

// 0 at the end, else the bytes read; a failed read is the page's 500.
std::size_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw fs::Failure(fs::describe_os_error(errno));
  }
}

// The extra byte lets an unchanged file finish without growing the buffer: for 10 bytes the buffer
// is 11, the first read may fill 10, and the next still has room to report the end. A file that
// grew meanwhile is followed in steps of kChunk, and one that shrank is cut to what was read.
std::string read_all(int fd, std::size_t expected) {
  std::string content(expected + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() + kChunk);
    const std::size_t n = read_some(fd, content.data() + filled, content.size() - filled);
    if (n == 0) break;
    filled += n;
  }
  content.resize(filled);
  return content;
}

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// Passed by address to the size-prepared handler, so it must outlive the loader's writes and its
// close.
struct Decoding {
  int max;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* decoding = static_cast<Decoding*>(data);
  // Widened before multiplying, since 65536 x 65536 does not fit in an int.
  if (static_cast<long long>(width) * height > kMaxPixels) {
    // A size of nothing makes the loader give up before it sets aside room for the picture.
    decoding->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const Size wanted = fit_within({width, height}, decoding->max);
  // Told before decoding starts, the JPEG loader decodes at a fraction of
  // full size, which is what makes a phone photo quick.
  if (wanted != Size{width, height}) gdk_pixbuf_loader_set_size(loader, wanted.width, wanted.height);
}

// The picture at its reduced size, or null when the bytes are no image (or one with more pixels
// than kMaxPixels, which sets `decoding.too_large`).
Pixbuf decode_scaled(int fd, Decoding& decoding) {
  std::unique_ptr<GdkPixbufLoader, Unref> loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &decoding);
  bool ok = true;
  char buffer[kChunk];
  // A failed read throws out of the loop, and the loader has to be closed on that way out too.
  try {
    while (ok && !decoding.too_large) {
      const std::size_t n = read_some(fd, buffer, sizeof buffer);
      if (n == 0) break;
      ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(buffer), n, nullptr);
    }
  } catch (...) {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    throw;
  }
  // Closed either way: a loader dropped unclosed complains. A picture cut
  // short is refused rather than shown with whatever its buffer held.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  // The loader keeps ownership of the picture it returns, so a reference of our own is taken
  // before the loader is released.
  return Pixbuf(picture ? GDK_PIXBUF(g_object_ref(picture)) : nullptr);
}

std::shared_ptr<const Thumbnail> encode(GdkPixbuf* picture) {
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool alpha = gdk_pixbuf_get_has_alpha(picture);
  // JPEG cannot hold transparency, so pictures with an alpha channel go out as PNG.
  const bool saved = alpha ? gdk_pixbuf_save_to_buffer(picture, &data, &size, "png", &error, nullptr)
                           : gdk_pixbuf_save_to_buffer(picture, &data, &size, "jpeg", &error, "quality", "85", nullptr);
  if (!saved) {
    std::string text = error ? error->message : "the picture could not be encoded";
    g_clear_error(&error);
    throw fs::Failure(text);
  }
  // The bytes are copied into the thumbnail before GLib's buffer is freed.
  auto thumbnail = std::make_shared<Thumbnail>(Thumbnail{alpha ? "image/png" : "image/jpeg", std::string(data, size)});
  g_free(data);
  return thumbnail;
}

bridge::HttpResponse serve(const CaseFileQuery& query, ThumbnailCache& cache) {
  std::filesystem::path target;
  try {
    target = fs::resolve_path(query.root, query.path);
  } catch (const fs::Failure& e) {
    const std::string_view text = e.what();
    // The status hangs on the exact text thrown by the path check: a climb out of the root is 403,
    // a root that is not absolute is 400.
    return reply_text(text == "path outside root" ? 403 : 400, e.what());
  }

  // Never through a link that leads out of the folder. O_NONBLOCK: a pipe someone left there
  // must not hold a worker.
  Descriptor fd;
  try {
    fd = fs::open_in_folder(query.root, query.path, O_RDONLY | O_NONBLOCK);
  } catch (const fs::Failure& e) {
    return reply_text(403, e.what());
  }
  if (!fd.valid()) {
    // errno still comes from the failed open here; a call placed in between could overwrite it.
    if (errno == ENOENT || errno == ENOTDIR) return reply_text(404, "no such file");
    return reply_text(500, fs::describe_os_error(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return reply_text(500, fs::describe_os_error(errno));
  // Folders and pipes can be opened with these flags, so the kind is checked on the descriptor
  // before anything is read.
  if (!S_ISREG(st.st_mode)) return reply_text(404, "no such file");

  if (!query.max) {
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return reply_text(413, "file too large");
    std::string bytes = read_all(fd.get(), static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    const std::string name = target.filename().string();
    std::string type = guess_content_type(name, std::string_view(bytes).substr(0, 4096));
    return {200, std::move(type), std::move(bytes)};
  }

  // Size and time come from the open descriptor, so they describe the file being decoded even if
  // its name is given to a new one meanwhile. Seconds and nanoseconds join into one number: 2 s
  // and 5 ns give 2000000005.
  const ThumbnailCache::Key key{target.string(), *query.max, static_cast<std::uint64_t>(st.st_size),
                                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  // The cache is not locked while decoding, so two requests may both miss and do the work; the
  // later put replaces the earlier entry.
  std::shared_ptr<const Thumbnail> thumbnail = cache.find(key);
  if (!thumbnail) {
    Decoding decoding{*query.max};
    const Pixbuf decoded = decode_scaled(fd.get(), decoding);
    if (decoding.too_large) return reply_text(413, "image too large");
    if (!decoded) return reply_text(415, "not an image that can be shown");
    // Phone photos are stored sideways with a note on how to hold them.
    const Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(decoded.get()));
    thumbnail = encode(upright.get());
    cache.put(key, thumbnail);
  }
  return {200, thumbnail->content_type, thumbnail->bytes};
}

}  // namespace

std::optional<CaseFileQuery> parse_case_file_query(std::string_view query, QueryRefusal& refusal) {
  try {
    // The page builds these addresses with URLSearchParams: a space comes as '+'.
    CaseFileQuery parsed{bridge::query_argument(query, "root", kCommand, true),
                         bridge::query_argument(query, "path", kCommand, true), std::nullopt};
    // Without max the field stays empty, which asks for the whole file.
    if (std::optional<std::string> max = bridge::find_query_argument(query, "max", kCommand, true)) {
      int value = 0;
      const char* end = max->data() + max->size();
      const auto [stop, problem] = std::from_chars(max->data(), end, value);
      // from_chars stops at the first character that is no digit, so "320px" yields 320 but is
      // refused because stop is short of the end. Emptiness is tested before the first character
      // is looked at.
      if (max->empty() || (*max)[0] == '-' || problem != std::errc() || stop != end || value < kMinSide ||
          value > kMaxSide) {
        throw bridge::ArgumentError(bridge::describe_invalid_argument(
            "max", kCommand, "a whole number from " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide)));
      }
      parsed.max = value;
    }
    return parsed;
  } catch (const bridge::ArgumentError& e) {
    refusal = {400, e.what()};
    return std::nullopt;
  }
}

Size fit_within(Size image, int max) {
  const int longer = std::max(image.width, image.height);
  // Pictures are never enlarged, and sizes without a positive side return before the division
  // below.
  if (longer <= max || longer <= 0) return image;
  // Rounded, so a 4000 x 3000 photo at 320 is 320 x 240 and not 320 x 239.
  const auto scale = [&](int side) {
    // Adding half the divisor rounds to nearest: 1000 x 665 at 320 gives (212800 + 500) / 1000 =
    // 213, where plain division gives 212.
    const long long scaled = (static_cast<long long>(side) * max + longer / 2) / longer;
    // A very narrow picture keeps at least one pixel: 10000 x 10 at 320 would otherwise get a
    // height of 0.
    return static_cast<int>(std::max<long long>(1, scaled));
  };
  return {scale(image.width), scale(image.height)};
}

std::string guess_content_type(std::string_view name, std::string_view head) {
  static constexpr struct {
    std::string_view extension;
    std::string_view type;
  } known[] = {
      {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},     {"jpe", "image/jpeg"},    {"png", "image/png"},
      {"gif", "image/gif"},   {"webp", "image/webp"},     {"heic", "image/heic"},   {"heif", "image/heif"},
      {"avif", "image/avif"}, {"bmp", "image/bmp"},       {"svg", "image/svg+xml"}, {"tif", "image/tiff"},
      {"tiff", "image/tiff"}, {"pdf", "application/pdf"}, {"ics", "text/calendar"},
  };
  // A known extension settles the type without looking at the content; other names, or ones with
  // no dot, go to GLib with the first bytes.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    std::string extension(name.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& k : known) {
      if (k.extension == extension) return std::string(k.type);
    }
  }
  const std::string file_name(name);
  gchar* guessed =
      g_content_type_guess(file_name.c_str(), reinterpret_cast<const guchar*>(head.data()), head.size(), nullptr);
  gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
  std::string type = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(guessed);
  if (type == "application/x-zerosize") type = "application/octet-stream";
  return type;
}

std::shared_ptr<const Thumbnail> ThumbnailCache::find(const Key& key) {
  const std::lock_guard lock(mutex_);
  // Size and time are left out of the slot, so a path has one entry per max and a changed file is
  // noticed below.
  const auto it = by_slot_.find(key.path + '\n' + std::to_string(key.max));
  if (it == by_slot_.end()) return nullptr;
  const Entry& entry = *it->second;
  if (entry.key.size != key.size || entry.key.mtime_ns != key.mtime_ns) {
    // The file was replaced: this copy will never be asked for again.
    drop(it->second);
    return nullptr;
  }
  // splice moves the node without invalidating iterators, so the one held in by_slot_ stays good.
  recent_.splice(recent_.begin(), recent_, it->second);
  // The caller shares ownership, so the bytes outlive a later eviction.
  return entry.thumbnail;
}

void ThumbnailCache::put(const Key& key, std::shared_ptr<const Thumbnail> thumbnail) {
  const std::size_t size = thumbnail->bytes.size();
  const std::lock_guard lock(mutex_);
  std::string slot = key.path + '\n' + std::to_string(key.max);
  if (const auto it = by_slot_.find(slot); it != by_slot_.end()) drop(it->second);
  // Checked after the old entry is dropped: a picture larger than the whole budget is not kept,
  // but neither is its outdated predecessor.
  if (size > budget_) return;
  recent_.push_front(Entry{slot, key, std::move(thumbnail)});
  by_slot_.emplace(std::move(slot), recent_.begin());
  // Counted before trimming from the back, where the least recently used entries are. With a
  // budget of 100, 90 held and 30 added make 120, and dropping an oldest entry of 25 leaves 95.
  // The new entry fits by itself, so trimming ends before reaching it.
  held_ += size;
  while (held_ > budget_) drop(std::prev(recent_.end()));
}

// The caller must hold mutex_. The list node goes last, because its byte count and slot are still
// needed for the first two steps.
void ThumbnailCache::drop(std::list<Entry>::iterator it) {
  held_ -= it->thumbnail->bytes.size();
  by_slot_.erase(it->slot);
  recent_.erase(it);
}

bridge::HttpResponse serve_case_file(const CaseFileQuery& query, ThumbnailCache& cache) {
  try {
    return serve(query, cache);
  } catch (const fs::Failure& e) {
    // Reached by failures that serve does not map itself, such as a read error or a picture that
    // cannot be encoded.
    return reply_text(500, e.what());
  } catch (...) {
    return reply_text(500, bridge::describe_current_exception(kCommand));
  }
}

}  // namespace vcm::media
