#include "bridge/permissions.hpp"

#include <gtest/gtest.h>

namespace vcm::bridge {
namespace {

TEST(Permissions, OnlyTheCommandsThePageUses) {
  const struct {
    const char* name;
    bool permitted;
  } cases[] = {
      {"plugin:dialog|open", true},
      {"plugin:opener|open_path", true},
      {"plugin:opener|open_url", true},
      {"plugin:process|restart", true},
      {"plugin:process|exit", true},
      {"plugin:webview|print", true},
      {"plugin:resources|close", true},
      {"plugin:app|name", true},
      {"plugin:app|version", true},
      {"plugin:app|identifier", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:event|emit", true},
      {"plugin:folder|watch", true},
      {"plugin:dialog|message", false},
      {"plugin:dialog|ask", false},
      {"plugin:dialog|confirm", false},
      {"plugin:dialog|save", false},
      {"plugin:fs|read_file", false},
      {"plugin:shell|execute", false},
      {"plugin:opener|reveal_item_in_dir", false},
      {"plugin:Dialog|open", false},
      {"plugin:dialog|open ", false},
      {"plugin:dialog|", false},
      {"dialog|open", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_permitted(c.name), c.permitted) << c.name;
}

TEST(Permissions, UrlSchemesForOpener) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://vossara.tw/help", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:office@example.com", true},
      {"tel:+886-2-1234-5678", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"httpsx://example.com", false},
      {"http", false},
      {" https://example.com", false},
      {"/local/https://x", false},
      {":https", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_url(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace vcm::bridge
