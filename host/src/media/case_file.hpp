#pragma once

// Case files served by address to the page's image elements, so photos never
// pass through the page's script:
//
//   GET /__host__/case_file?root=<data folder>&path=<relative path>[&max=<N>]
//
// Without max: the file's bytes under a type guessed from its name and content.
// With max (16..4096): a copy whose longer side is at most max pixels (never
// enlarged), turned upright by its EXIF orientation, as JPEG, or PNG when it
// has transparency.
//
// 200 the bytes | 400 bad arguments | 403 a path leaving the data folder
// 404 no such file | 405 not GET | 413 a file over kMaxFileBytes, or a picture over kMaxPixels
// (max given) | 415 not a decodable image (max given)
// 500 the system refused to read it (its error text)
//
// Uses gdk-pixbuf and GIO but no GTK, and is safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/binary_route.hpp"

namespace vcm::media {

inline constexpr std::string_view kCaseFileRoute = "/__host__/case_file";
inline constexpr int kMinSide = 16;
inline constexpr int kMaxSide = 4096;
// Above this a picture is refused rather than decoded: 25,000 x 25,000 pixels fit in a 2 MB file
// and would take 2.5 GB to decode. The largest phone and camera photos stay well under.
inline constexpr long long kMaxPixels = 50'000'000;
// The largest file served whole.
inline constexpr std::uint64_t kMaxFileBytes = 128u << 20;

struct CaseFileQuery {
  std::string root;
  std::string path;
  std::optional<int> max;  // longest side wanted, when a thumbnail is asked for
};

// A refusal of the request's arguments, already in the form the page gets.
struct QueryRefusal {
  int status;
  std::string text;
};

// The query's arguments, or the 400 answer for them.
std::optional<CaseFileQuery> parse_case_file_query(std::string_view query, QueryRefusal& refusal);

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

// The largest size of the same shape whose longer side is at most max; the
// image itself when it already fits. Never less than 1 pixel a side.
Size fit_within(Size image, int max);

// Content-Type for a file: by the name's extension for the types the page
// shows, else guessed from name and first bytes.
std::string guess_content_type(std::string_view name, std::string_view head);

struct Thumbnail {
  std::string content_type;
  std::string bytes;
};

// Recently made thumbnails, so a tab of sixty photos opened again answers at
// once. An entry counts only for the file it was made from: a file whose
// size or modification time changed is decoded afresh. Bounded by the bytes
// held; the least recently used go first.
class ThumbnailCache {
 public:
  struct Key {
    std::string path;  // the file as resolved on disk
    int max;
    std::uint64_t size;
    std::int64_t mtime_ns;
  };

  explicit ThumbnailCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

  std::shared_ptr<const Thumbnail> find(const Key& key);
  void put(const Key& key, std::shared_ptr<const Thumbnail> thumbnail);

 private:
  struct Entry {
    std::string slot;
    Key key;
    std::shared_ptr<const Thumbnail> thumbnail;
  };
  void drop(std::list<Entry>::iterator it);

  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t held_ = 0;
  std::list<Entry> recent_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_slot_;
};

// Answers one request; blocking (reads and decodes), so call it off the main thread.
bridge::HttpResponse serve_case_file(const CaseFileQuery& query, ThumbnailCache& cache);

}  // namespace vcm::media
