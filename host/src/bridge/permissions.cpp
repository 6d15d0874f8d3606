#include "bridge/permissions.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace vcm::bridge {

bool is_permitted(std::string_view name) {
  // Exactly what the page uses; dialogs other than the folder picker are
  // drawn by the page itself, and there is no general file or shell access.
  static constexpr std::array<std::string_view, 21> permitted = {
      "plugin:app|identifier",
      "plugin:app|name",
      "plugin:app|version",
      "plugin:dialog|open",
      "plugin:event|emit",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:folder|remember",
      "plugin:folder|watch",
      "plugin:opener|open_path",
      "plugin:opener|open_url",
      "plugin:process|exit",
      "plugin:process|restart",
      "plugin:resources|close",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|download_and_install",
      "plugin:updater|install",
      "plugin:webview|print",
      "plugin:window|close",
      "plugin:window|guard_close",
  };
  return std::find(permitted.begin(), permitted.end(), name) != permitted.end();
}

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_own_address(std::string_view uri) {
  constexpr std::string_view origin = "app://localhost";
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

}  // namespace

Navigation judge_navigation(std::string_view uri, bool user_gesture, bool automation) {
  if (is_own_address(uri)) return Navigation::load;
  // Tests drive the window to foreign pages on purpose, to see that they get nothing.
  if (automation && (uri.starts_with("data:") || uri == "about:blank")) return Navigation::load;
  if (user_gesture && is_allowed_url(uri)) return Navigation::open_outside;
  return Navigation::refuse;
}

std::optional<std::string_view> risky_kind(std::string_view name, std::string_view head) {
  // By what the content is, whatever the name says.
  if (head.starts_with("\x7f"
                       "ELF") ||
      head.starts_with("MZ"))
    return "program";
  if (head.starts_with("#!")) return "script";
  if (head.starts_with("[Desktop Entry]")) return "desktop entry";
  std::string start = lower_ascii(head.substr(0, 512));
  start.erase(0, start.find_first_not_of(" \t\r\n\xef\xbb\xbf"));
  for (std::string_view page : {"<!doctype html", "<html", "<script", "<head", "<body", "<iframe"})
    if (start.starts_with(page)) return "web page";

  // And by the name, which decides which application the system picks.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = lower_ascii(name.substr(dot + 1));
  static constexpr struct {
    std::string_view extension;
    std::string_view kind;
  } by_name[] = {
      {"desktop", "desktop entry"},
      {"lnk", "desktop entry"},
      {"url", "desktop entry"},
      {"exe", "program"},
      {"com", "program"},
      {"msi", "program"},
      {"appimage", "program"},
      {"run", "program"},
      {"bin", "program"},
      {"elf", "program"},
      {"so", "program"},
      {"jar", "program"},
      {"deb", "program"},
      {"rpm", "program"},
      {"flatpakref", "program"},
      {"sh", "script"},
      {"bash", "script"},
      {"zsh", "script"},
      {"csh", "script"},
      {"ksh", "script"},
      {"fish", "script"},
      {"py", "script"},
      {"pyw", "script"},
      {"pl", "script"},
      {"rb", "script"},
      {"php", "script"},
      {"js", "script"},
      {"mjs", "script"},
      {"vbs", "script"},
      {"ps1", "script"},
      {"bat", "script"},
      {"cmd", "script"},
      {"command", "script"},
      {"html", "web page"},
      {"htm", "web page"},
      {"xhtml", "web page"},
      {"shtml", "web page"},
      {"mht", "web page"},
      {"mhtml", "web page"},
      {"hta", "web page"},
  };
  for (const auto& known : by_name)
    if (known.extension == extension) return known.kind;
  return std::nullopt;
}

bool is_allowed_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;

  // ASCII by hand: GTK sets the user's locale, and <cctype> would follow it.
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // A space, a slash or a quote before the colon: no scheme at all.
    if (!plain) return false;
    scheme.push_back(c);
  }
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace vcm::bridge
