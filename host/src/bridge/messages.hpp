#pragma once

// Texts the bridge sends back to the page for its own refusals. The page
// treats any text with the word "outside" as a path escaping the data folder,
// so nothing here may echo a name containing it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vcm::bridge {

// A missing or ill-typed argument; what() is the text for the page.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string describe_missing_argument(std::string_view argument, std::string_view command);
std::string describe_invalid_argument(std::string_view argument, std::string_view command, std::string_view expected);

// "command <name> <what>", leaving the name out when it cannot be shown safely.
std::string describe_command_problem(std::string_view command, std::string_view what);

// The text for the exception being handled; call only from inside a catch block.
std::string describe_current_exception(std::string_view command);

}  // namespace vcm::bridge
