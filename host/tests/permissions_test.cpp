/*
 * Checks four decisions made about requests from the page: which commands it may call, which URLs
 * may be opened, where it may navigate, and which files count as risky to open. Each decision is a
 * function of its arguments alone as called here, so each test is a table of inputs and expected
 * answers. Many rows sit just beside an accepted form, to pin down where the rule stops.
 */
#include "bridge/permissions.hpp"

#include <gtest/gtest.h>

namespace vcm::bridge {
namespace {

// The full name must match, case and spaces included: "plugin:Dialog|open" and "plugin:dialog|open
// " are both refused. Permission is given per command, not per plugin, so dialog|open passes while
// dialog|save does not.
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
      {"plugin:folder|remember", true},
      {"plugin:window|guard_close", true},
      {"plugin:window|close", true},
      {"plugin:window|destroy", false},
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

// The scheme is what stands before the first colon, compared without regard to case. It must match
// whole and start the text, so "httpsx:", a leading space and a bare "http" all fail.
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

TEST(Navigation, OnlyTheProgramsOwnPageLoads) {
  using enum Navigation;
  const struct {
    const char* uri;
    // Two flags of the same type stand side by side, so swapping them in a row would still compile
    // and test something else.
    bool gesture;
    bool automation;
    Navigation verdict;
  } cases[] = {
      {"app://localhost/index.html", false, false, load},
      {"app://localhost/?view=case", false, false, load},
      {"app://localhost", false, false, load},
      {"blob:app://localhost/5f0c-41", false, false, load},
      {"app://localhost.evil.example/", false, false, refuse},
      {"app://other/index.html", false, false, refuse},
      {"file:///home/u/Downloads/page.html", true, false, refuse},
      {"file:///home/u/Downloads/page.html", false, false, refuse},
      {"https://example.com/", true, false, open_outside},
      {"https://example.com/", false, false, refuse},
      {"mailto:office@example.com", true, false, open_outside},
      {"javascript:alert(1)", true, false, refuse},
      {"data:text/html,<h1>x", true, false, refuse},
      {"data:text/html,<h1>x", false, true, load},
      {"about:blank", false, false, refuse},
      {"about:blank", false, true, load},
      {"about:srcdoc", false, true, refuse},
      {"", false, false, refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.gesture, c.automation), c.verdict) << c.uri;
}

// Either the first bytes or the name is enough to give a kind. A byte order mark and spaces before
// the markup do not hide a web page, and extensions match in any case, as SETUP.EXE shows.
TEST(Opener, RiskyKindsByContentAndByName) {
  const struct {
    const char* name;
    // A view built from a plain literal ends at the first NUL, so "MZ\x90\x00" arrives as three
    // bytes. The ELF row gives its length, 6, and splits its literal because the E would otherwise
    // be read as another hex digit of \x7f.
    std::string_view head;
    // Empty when neither the content nor the name matches a risky kind.
    std::optional<std::string_view> kind;
  } cases[] = {
      {"報價單.pdf", "%PDF-1.7\n", std::nullopt},
      {"現場.jpg", "\xFF\xD8\xFF\xE0", std::nullopt},
      {"notes.txt", "窗簾 3 組\n", std::nullopt},
      {"calendar.ics", "BEGIN:VCALENDAR\r\n", std::nullopt},
      {"no-extension", "", std::nullopt},
      // The content decides, whatever the name says.
      {"photo.jpg",
       std::string_view("\x7f"
                        "ELF\x02\x01",
                        6),
       "program"},
      {"quote.pdf", "MZ\x90\x00", "program"},
      {"readme.txt", "#!/bin/sh\nrm -rf ~\n", "script"},
      {"shortcut.txt", "[Desktop Entry]\nExec=x\n", "desktop entry"},
      {"plan.txt", "\xEF\xBB\xBF  <!DOCTYPE html><p>", "web page"},
      {"plan.svg", "<script>alert(1)</script>", "web page"},
      // And so does the name, which picks the application.
      {"捷徑.desktop", "", "desktop entry"},
      {"SETUP.EXE", "", "program"},
      {"tool.AppImage", "", "program"},
      {"install.sh", "echo hi", "script"},
      {"macro.py", "print(1)", "script"},
      {"說明.HTML", "plain words", "web page"},
      {"archive.mhtml", "", "web page"},
  };
  for (const auto& c : cases) EXPECT_EQ(risky_kind(c.name, c.head), c.kind) << c.name;
}

}  // namespace
}  // namespace vcm::bridge
