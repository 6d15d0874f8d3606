#include "bridge/permissions.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace vcm::bridge {

bool is_permitted(std::string_view name) {
  // Exactly what the page uses; dialogs other than the folder picker are
  // drawn by the page itself, and there is no general file or shell access.
  static constexpr std::array<std::string_view, 18> permitted = {
      "plugin:app|identifier",   "plugin:app|name",
      "plugin:app|version",      "plugin:dialog|open",
      "plugin:event|emit",       "plugin:event|listen",
      "plugin:event|unlisten",   "plugin:folder|watch",
      "plugin:opener|open_path", "plugin:opener|open_url",
      "plugin:process|exit",     "plugin:process|restart",
      "plugin:resources|close",  "plugin:updater|check",
      "plugin:updater|download", "plugin:updater|download_and_install",
      "plugin:updater|install",  "plugin:webview|print",
  };
  return std::find(permitted.begin(), permitted.end(), name) != permitted.end();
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
