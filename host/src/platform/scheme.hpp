#pragma once

#include <webkit2/webkit2.h>

#include "platform/config.hpp"

namespace vcm::platform {

// Serves app://localhost/: the packaged page, and the binary route of the
// byte commands.
void register_app_scheme(WebKitWebContext* context, const Config& config);

}  // namespace vcm::platform
