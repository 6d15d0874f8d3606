// vossara-signing-service: the online signing service that the desktop program talks to.
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "api.hpp"
#include "server.hpp"
#include "store.hpp"

namespace {

constexpr const char* kUsage =
    "usage: vossara-signing-service --data DIR --listen HOST:PORT --public-url URL "
    "[--open-enrolment]\n"
    "       vossara-signing-service add-key --data DIR   (the key on standard input)\n";

// Exit code 2 marks a wrong command line, while failures at work return 1.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  bool add_key = false;
  bool open_enrolment = false;
  std::string data, listen, public_url;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Taking a value also advances i, so the loop does not read it as an option. It returns false
    // when the option is the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // Recognised only as the first argument; anywhere else the word falls through to the usage
    // text.
    if (arg == "add-key" && i == 1) {
      add_key = true;
    } else if (arg == "--open-enrolment") {
      open_enrolment = true;
    } else if (arg == "--data" || arg == "--listen" || arg == "--public-url") {
      if (!value(arg == "--data" ? data : arg == "--listen" ? listen : public_url)) return usage();
    } else {
      return usage();
    }
  }
  if (data.empty()) return usage();
  // The file holds customers' names and signatures: readable by the service's user only.
  umask(077);

  try {
    signing::Store store(data);
    // This branch returns before --listen and --public-url are looked at, so adding a key needs
    // only --data.
    if (add_key) {
      std::string key;
      std::getline(std::cin, key);
      while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
      if (!signing::is_plausible_key(key)) {
        std::fputs("add-key: the key must be 16 to 256 printable characters without spaces\n", stderr);
        return 1;
      }
      // Only the hash is stored. Adding the same key again changes nothing.
      store.add_key(signing::hash_key(key), signing::system_now_ms());
      std::fputs("key admitted\n", stderr);
      return 0;
    }

    // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080"; the brackets
    // come off below.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) return usage();
    if (public_url.rfind("https://", 0) != 0 && public_url.rfind("http://", 0) != 0) {
      std::fputs("--public-url must start with https:// (or http:// for a local trial)\n", stderr);
      return 2;
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string digits = listen.substr(colon + 1);
    // The digit and length tests run first, so std::stoul cannot throw: at most it sees 99999,
    // which the range test refuses. Port 0 passes and asks for a free port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(digits) > 65535)
      return usage();
    const unsigned long port = std::stoul(digits);

    // The server refers to the api and the api to the store, so they must be created in this order
    // and are destroyed in reverse.
    signing::Api api(store, {public_url, open_enrolment});
    signing::Server server(api, host, static_cast<unsigned>(port));

    // GLib calls this from C, so no exception may leave it. A failed sweep is logged and the timer
    // goes on.
    auto sweep = +[](gpointer s) -> gboolean {
      try {
        const int gone = static_cast<signing::Store*>(s)->sweep(signing::system_now_ms());
        if (gone > 0) std::fprintf(stderr, "swept %d old requests\n", gone);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "sweep failed: %s\n", error.what());
      }
      return G_SOURCE_CONTINUE;
    };
    // Runs once at the start, so a service restarted more often than hourly still clears old
    // requests.
    sweep(&store);
    g_timeout_add_seconds(3600, sweep, &store);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, quit_loop, loop);
    g_unix_signal_add(SIGTERM, quit_loop, loop);
    // Prints the server's port, not the parsed one, because the two differ when 0 was given.
    std::fprintf(stderr, "listening on %s:%u%s\n", host.c_str(), server.port(),
                 open_enrolment ? " (open enrolment)" : "");
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vossara-signing-service: %s\n", error.what());
    return 1;
  }
  return 0;
}
