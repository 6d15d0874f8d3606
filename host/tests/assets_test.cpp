/*
 * Checks how a packaged web page is looked up, unpacked and typed. PackagedPage compresses short
 * texts with Brotli into Entry records, sample() fills one with a typical set, and served() runs a
 * request path through find and reports which entry came back. The entries hold views into strings
 * owned by the page object, so that object has to outlive whatever find returns from it.
 */
#include "assets/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using vcm::assets::Entry;

// A small packaged page built the way the build step builds it.
class PackagedPage {
 public:
  void add(std::string path, const std::string& content) {
    std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    // BrotliEncoderCompress reads `size` as the room in `packed` and overwrites it with the number
    // of bytes produced. Without the resize below, the unused NULs at the end would be packaged as
    // data.
    size_t size = packed.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const uint8_t*>(content.data()), &size,
                          reinterpret_cast<uint8_t*>(packed.data()));
    packed.resize(size);
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(packed));
    // The views are taken after push_back, once the strings sit at their final addresses. The last
    // value is the length before compression, which decompress is tested against.
    entries_.push_back(Entry{paths_.back(), reinterpret_cast<const unsigned char*>(blobs_.back().data()),
                             blobs_.back().size(), content.size()});
  }
  std::span<const Entry> entries() const { return entries_; }

 private:
  std::deque<std::string> paths_, blobs_;  // stable addresses for the views
  std::vector<Entry> entries_;
};

PackagedPage sample() {
  PackagedPage page;
  // The first entry added is the one the damaged-copy test picks up as entries()[0].
  page.add("index.html", "<title>案匣</title>");
  // Packaged so that a fallback to it would be noticed: the request table expects index.html for
  // unknown paths even though this entry exists.
  page.add("404.html", "not found page");
  page.add("help.html", "help page");
  page.add("docs/index.html", "docs index");
  page.add("assets/app-1a2b.js", "console.log(1)");
  return page;
}

std::string served(std::span<const Entry> entries, std::string_view request) {
  const Entry* e = vcm::assets::find(entries, request);
  return e ? std::string(e->path) : "(none)";
}

TEST(PackagedAssets, RequestPathsFollowTheFallbackRule) {
  PackagedPage page = sample();
  struct Case {
    const char* request;
    const char* expected;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app-1a2b.js", "assets/app-1a2b.js"},
      {"/assets/app-1a2b.js?v=3", "assets/app-1a2b.js"},
      {"/help", "help.html"},        // + ".html"
      {"/docs", "docs/index.html"},  // + "/index.html"
      {"/docs/", "docs/index.html"},
      {"/cases/0001", "index.html"},  // unknown: the start page
      {"/assets/missing.js", "index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(served(page.entries(), c.request), c.expected) << c.request;
}

TEST(PackagedAssets, NoStartPageMeansNothingToServe) {
  PackagedPage page;
  page.add("help.html", "help");
  EXPECT_EQ(served(page.entries(), "/help"), "help.html");
  // With no index.html to fall back on, find returns null, which served() turns into "(none)".
  EXPECT_EQ(served(page.entries(), "/other"), "(none)");
}

TEST(PackagedAssets, DecompressGivesTheOriginalBytes) {
  PackagedPage page = sample();
  auto html = vcm::assets::decompress(*vcm::assets::find(page.entries(), "/"));
  ASSERT_TRUE(html);
  EXPECT_EQ(*html, "<title>案匣</title>");

  Entry damaged = page.entries()[0];
  // The compressed bytes stay intact and only the stated length is one too high, so the refusal
  // has to come from comparing lengths.
  damaged.original_size += 1;
  EXPECT_FALSE(vcm::assets::decompress(damaged));
  const unsigned char junk[] = {1, 2, 3, 4};
  EXPECT_FALSE(vcm::assets::decompress(Entry{"x", junk, sizeof junk, 10}));
}

TEST(PackagedAssets, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/a.js", "text/javascript; charset=utf-8"},
      {"assets/a.css", "text/css; charset=utf-8"},
      {"catalogue.json", "application/json"},
      {"icon.svg", "image/svg+xml"},
      {"logo.png", "image/png"},
      {"font.woff2", "font/woff2"},
      {"LICENSE", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(vcm::assets::content_type(c.path), c.type) << c.path;
}

}  // namespace
