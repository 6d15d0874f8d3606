#pragma once

#include <string_view>

namespace vcm::bridge {

// Whether the page may reach this platform command ("plugin:<group>|<name>").
bool is_permitted(std::string_view name);

// Whether opener's open_url may hand this address to the desktop: web, mail
// and phone links only, never file: or script URLs.
bool is_allowed_url(std::string_view url);

}  // namespace vcm::bridge
