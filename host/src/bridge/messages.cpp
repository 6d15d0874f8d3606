/*
 * Builds the error texts the page receives, for bad arguments, for refused commands and for
 * whatever exception is in flight. Texts made from a command name or a foreign exception are first
 * turned into valid UTF-8 and then searched for the reserved word, and the doubtful part is
 * dropped on a match. Failures of the file layer and argument errors pass through with their own
 * wording.
 */
#include "bridge/messages.hpp"

#include <new>
#include <system_error>

#include "fs/fs_commands.hpp"
#include "fs/utf8.hpp"

namespace vcm::bridge {
namespace {

bool mentions_outside(std::string_view text) {
  constexpr std::string_view word = "outside";
  // Adding on the left avoids an unsigned underflow: a text shorter than the word's 7 characters
  // ends the loop at once.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) {
      char c = text[i + k];
      // Folds ASCII capitals only, so "OutSide" matches too.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == word[k];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::string describe_missing_argument(std::string_view argument, std::string_view command) {
  return "missing argument `" + std::string(argument) + "` for command `" + std::string(command) + "`";
}

std::string describe_invalid_argument(std::string_view argument, std::string_view command, std::string_view expected) {
  return "invalid argument `" + std::string(argument) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

std::string describe_command_problem(std::string_view command, std::string_view what) {
  // Converted before the check, so that the text searched is the very text sent.
  const std::string name = fs::to_utf8_lossy(command);
  if (name.empty() || mentions_outside(name)) return "command " + std::string(what);
  return "command " + name + " " + std::string(what);
}

std::string describe_current_exception(std::string_view command) {
  try {
    // Rethrows the current exception to sort it by type; with none in flight this would end the
    // program. The specific handlers must stay above std::exception, which would otherwise take
    // them all.
    throw;
  } catch (const fs::Failure& e) {
    return e.what();
  } catch (const ArgumentError& e) {
    return e.what();
  } catch (const std::system_error& e) {
    // Also std::filesystem errors; their what() carries paths, the code does not.
    const std::error_category& category = e.code().category();
    // Only these two categories hold operating system codes; a code from another category gets the
    // general text.
    if (category == std::system_category() || category == std::generic_category())
      return fs::describe_os_error(e.code());
    return describe_command_problem(command, "failed");
  } catch (const std::bad_alloc&) {
    return describe_command_problem(command, "failed: out of memory");
  } catch (const std::exception& e) {
    const std::string detail = fs::to_utf8_lossy(e.what());
    if (mentions_outside(detail)) return describe_command_problem(command, "failed");
    return describe_command_problem(command, "failed: " + detail);
  } catch (...) {
    return describe_command_problem(command, "failed");
  }
}

}  // namespace vcm::bridge
