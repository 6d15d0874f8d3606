#pragma once

#include <optional>
#include <string_view>

namespace vcm::bridge {

// Whether the page may reach this platform command ("plugin:<group>|<name>").
bool is_permitted(std::string_view name);

// Whether opener's open_url may hand this address to the desktop: web, mail
// and phone links only, never file: or script URLs.
bool is_allowed_url(std::string_view url);

// What the window does with a navigation: the program's own page (and the files it hands out as
// downloads) load; a web, mail or phone address the user followed opens in the system's default
// application; anything else (another site, a dropped file, a script address) goes nowhere.
enum class Navigation { load, open_outside, refuse };
Navigation judge_navigation(std::string_view uri, bool user_gesture, bool automation);

// The kinds of file the program never hands to the system's opener: their default application
// runs what is in them. nullopt for anything else. `head` is the start of the file's content.
std::optional<std::string_view> risky_kind(std::string_view name, std::string_view head);

}  // namespace vcm::bridge
