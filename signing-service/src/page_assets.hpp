// The customer page's stylesheet and script, compiled in from page/ so the service is one file.
#pragma once

#include <string_view>

namespace signing {
extern const std::string_view kSignCss;
extern const std::string_view kSignJs;
}  // namespace signing
