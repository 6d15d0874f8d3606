#include "bridge/dispatch.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/messages.hpp"
#include "bridge/permissions.hpp"
#include "fs/fs_commands.hpp"

namespace vcm::bridge {
namespace {

using nlohmann::json;

class Arguments {
 public:
  Arguments(const json& args, std::string_view command, OpenFolders& folders)
      : args_(args), command_(command), folders_(folders) {}

  // The data folder the command works in: only one the user opened.
  std::string root() const {
    std::string root = text("root");
    folders_.require(root);
    return root;
  }

  OpenFolders& folders() const { return folders_; }

  std::string text(std::string_view name) const {
    const json& value = find(name);
    if (!value.is_string()) throw ArgumentError(describe_invalid_argument(name, command_, "a string"));
    return value.get<std::string>();
  }

  // Absent or null: nullopt; otherwise it must be a string.
  std::optional<std::string> optional_text(std::string_view name) const {
    if (!args_.is_object()) return std::nullopt;
    const auto it = args_.find(name);
    if (it == args_.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw ArgumentError(describe_invalid_argument(name, command_, "a string"));
    return it->get<std::string>();
  }

  // Absent or null: nullopt; otherwise an array of exactly `count` strings.
  std::optional<std::vector<std::string>> optional_texts(std::string_view name, std::size_t count) const {
    if (!args_.is_object()) return std::nullopt;
    const auto it = args_.find(name);
    if (it == args_.end() || it->is_null()) return std::nullopt;
    std::vector<std::string> values = texts(name);
    if (values.size() != count)
      throw ArgumentError(describe_invalid_argument(name, command_, "one string for each path"));
    return values;
  }

  std::vector<std::string> texts(std::string_view name) const {
    const json& value = find(name);
    const auto refuse = [&] { return ArgumentError(describe_invalid_argument(name, command_, "an array of strings")); };
    if (!value.is_array()) throw refuse();
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const json& element : value) {
      if (!element.is_string()) throw refuse();
      texts.push_back(element.get<std::string>());
    }
    return texts;
  }

  std::vector<std::uint8_t> bytes(std::string_view name) const {
    const json& value = find(name);
    // Integers only: the page sends whole numbers, and a 1.5 or a "1"
    // means something upstream is broken, not that a byte should be guessed.
    const auto refuse = [&] {
      return ArgumentError(describe_invalid_argument(name, command_, "an array of integers 0–255"));
    };
    if (!value.is_array()) throw refuse();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const json& element : value) {
      if (element.is_number_unsigned()) {
        const auto n = element.get<std::uint64_t>();
        if (n > 255) throw refuse();
        bytes.push_back(static_cast<std::uint8_t>(n));
      } else if (element.is_number_integer()) {
        const auto n = element.get<std::int64_t>();
        if (n < 0 || n > 255) throw refuse();
        bytes.push_back(static_cast<std::uint8_t>(n));
      } else {
        throw refuse();
      }
    }
    return bytes;
  }

 private:
  const json& find(std::string_view name) const {
    if (args_.is_object()) {
      const auto it = args_.find(name);
      if (it != args_.end()) return *it;
    }
    throw ArgumentError(describe_missing_argument(name, command_));
  }

  const json& args_;
  std::string_view command_;
  OpenFolders& folders_;
};

struct Command {
  std::string_view name;
  json (*run)(const Arguments&);
};

// Arguments are read into locals one by one so a request missing several is
// always told about the first of root, path, text/bytes.
constexpr std::array<Command, 13> commands = {{
    {"fs_exists",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       return fs::exists(root, path);
     }},
    {"fs_read_text",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       auto text = fs::read_text(root, path);
       return text ? json(std::move(*text)) : json(nullptr);
     }},
    // fs_read_text for many files in one round trip: reloading a folder of
    // two thousand cases is otherwise mostly messages. Each path is resolved
    // and read exactly as fs_read_text would; one that fails becomes
    // {"error": <the text fs_read_text would give>} in its place and the rest
    // are still read. Only a bad root refuses the whole call.
    // With `known` (one version per path, "" for none), a reload skips what it
    // already has: a file still at its known version answers {"same": true},
    // any other {"text": <text or null>, "version": <its version or "">}.
    {"fs_read_texts",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto paths = a.texts("paths");
       const auto known = a.optional_texts("known", paths.size());
       fs::resolve_path(root, "");
       json results = json::array();
       for (std::size_t i = 0; i < paths.size(); ++i) {
         try {
           if (!known) {
             auto text = fs::read_text(root, paths[i]);
             results.push_back(text ? json(std::move(*text)) : json(nullptr));
             continue;
           }
           auto read = fs::read_text_if_changed(root, paths[i], (*known)[i]);
           if (read.unchanged)
             results.push_back(json{{"same", true}});
           else
             results.push_back(json{{"text", read.text ? json(std::move(*read.text)) : json(nullptr)},
                                    {"version", std::move(read.version)}});
         } catch (...) {
           results.push_back(json{{"error", describe_current_exception("fs_read_texts")}});
         }
       }
       return results;
     }},
    {"fs_write_text",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       const auto text = a.text("text");
       // The stamp of the version the save read: the write then replaces only that version.
       const auto replacing = a.optional_text("replacing");
       if (replacing)
         fs::write_document(root, path, text, *replacing);
       else
         fs::write_text(root, path, text);
       return nullptr;
     }},
    {"fs_read_bytes",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       const auto bytes = fs::read_bytes(root, path);
       return bytes ? json(*bytes) : json(nullptr);
     }},
    {"fs_write_bytes",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       const auto bytes = a.bytes("bytes");
       fs::write_bytes(root, path, bytes);
       return nullptr;
     }},
    {"fs_list_dirs",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       return fs::list_dirs(root, path);
     }},
    {"fs_list_files",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       return fs::list_files(root, path);
     }},
    // fs_list_files for many folders in one round trip: every reload looks
    // into each case folder for the copies a sync engine leaves beside
    // case.json. Same rules per path as fs_read_texts: each path listed
    // exactly as fs_list_files would, a failing one becomes {"error": ...},
    // and only a bad root refuses the whole call.
    {"fs_list_files_many",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto paths = a.texts("paths");
       fs::resolve_path(root, "");
       json results = json::array();
       for (const std::string& path : paths) {
         try {
           results.push_back(fs::list_files(root, path));
         } catch (...) {
           results.push_back(json{{"error", describe_current_exception("fs_list_files_many")}});
         }
       }
       return results;
     }},
    {"fs_mkdir",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       fs::make_dir(root, path);
       return nullptr;
     }},
    {"fs_remove",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       fs::remove(root, path);
       return nullptr;
     }},
    // A case folder renamed after the customer its case moved to.
    {"fs_rename",
     [](const Arguments& a) -> json {
       const auto root = a.root();
       const auto path = a.text("path");
       const auto to = a.text("to");
       fs::rename(root, path, to);
       return nullptr;
     }},
    // The phone's own folder: the one folder the program opens without the user picking it.
    {"mobile_data_root",
     [](const Arguments& a) -> json {
       std::string root = fs::mobile_data_root();
       a.folders().allow(root);
       return root;
     }},
}};

const Command* find_command(std::string_view name) {
  for (const Command& command : commands)
    if (command.name == name) return &command;
  return nullptr;
}

void forward(std::string_view cmd, const json& args, PlatformServices& platform, const Respond& respond) {
  // The page's promise settles once; a platform call that both answered and
  // threw, or answered twice, must not reach it twice.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Respond once = [answered, respond](Reply reply) {
    if (!answered->exchange(true)) respond(std::move(reply));
  };
  try {
    platform.call(std::string(cmd), args, once);
  } catch (...) {
    once(Reply::failure(describe_current_exception(cmd)));
  }
}

}  // namespace

bool is_file_command(std::string_view cmd) { return find_command(cmd) != nullptr; }

void dispatch(std::string_view cmd, const nlohmann::json& args, OpenFolders& folders, PlatformServices* platform,
              const Respond& respond) {
  if (const Command* command = find_command(cmd)) {
    Reply reply;
    try {
      reply = Reply::success(command->run(Arguments(args, command->name, folders)));
    } catch (...) {
      reply = Reply::failure(describe_current_exception(cmd));
    }
    respond(std::move(reply));
    return;
  }

  if (cmd.starts_with("plugin:")) {
    if (!is_permitted(cmd)) {
      respond(Reply::failure(describe_command_problem(cmd, "not allowed")));
    } else if (platform == nullptr) {
      respond(Reply::failure(describe_command_problem(cmd, "not available")));
    } else {
      forward(cmd, args, *platform, respond);
    }
    return;
  }

  respond(Reply::failure(describe_command_problem(cmd, "not found")));
}

}  // namespace vcm::bridge
