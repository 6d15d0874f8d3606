#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/open_folders.hpp"
#include "platform/config.hpp"

namespace vcm::platform {

// What the scheme needs for as long as the program runs.
struct SchemeContext {
  const Config* config;
  // The bridge script's token: the byte commands answer only requests that carry it.
  const std::string* token;
  bridge::OpenFolders* folders;
};

// The page's rules, sent with every packaged file: its own scripts only (no inline script, no
// eval), no frames or plugins, and connections only to itself and to a signing service over
// HTTPS (or on this computer, for one run locally). Workers only from blob: addresses the page's
// own scripts make: the workbook reader unzips a large sheet in one.
inline constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; "
    "frame-src 'none'; child-src 'none'; worker-src blob:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// Serves app://localhost/: the packaged page, and the binary route of the
// byte commands.
void register_app_scheme(WebKitWebContext* context, const SchemeContext& scheme);

}  // namespace vcm::platform
