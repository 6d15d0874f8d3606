#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace vcm::platform {

inline constexpr std::string_view kPageOrigin = "app://localhost";

// Commands and packaged files are served only to a view that shows one of
// our own pages; anything that navigated elsewhere gets nothing.
inline bool shows_own_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (uri == nullptr) return false;
  std::string_view u(uri);
  return u.starts_with(kPageOrigin) && (u.size() == kPageOrigin.size() || u[kPageOrigin.size()] == '/');
}

}  // namespace vcm::platform
