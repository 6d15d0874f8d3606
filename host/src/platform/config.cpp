/*
 * Assembles the host's fixed settings and proves the start page can be unpacked before handing
 * them over. A helper thread does the build and leaves either the result or the error text in a
 * Job owned by the waiting caller.
 */
#include "platform/config.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

namespace vcm::platform {

Config build_config() {
  Config config{
      .identity = {VCM_PRODUCT_NAME, VCM_VERSION, VCM_APP_ID},
      .window = {.label = "main",
                 .title = "案匣",
                 .start_page = "index.html",
                 .width = 1280,
                 .height = 820,
                 .min_width = 960,
                 .min_height = 640,
                 .resizable = true,
                 .background = "#f6f5f2"},
      .page = assets::packaged(),
  };
  const assets::Entry* start = assets::find(config.page, config.window.start_page);
  // An entry found under a different path is refused too; the decompressed bytes serve only as a
  // test here.
  if (start == nullptr || start->path != config.window.start_page || !assets::decompress(*start)) {
    throw std::runtime_error("the packaged start page is missing or damaged");
  }
  return config;
}

namespace {

struct Job {
  std::optional<Config> config;
  std::string error;
};

void* build_on_thread(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    job->config = build_config();
  } catch (const std::exception& e) {
    // An exception leaving a thread's start function would terminate the process, so its text
    // travels back in the job, with config left empty.
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

Config build_config_on_large_stack() {
  Job job;
  pthread_attr_t attr;
  pthread_t thread;
  // 8u << 20 is 8,388,608 bytes; each step runs only if the one before succeeded.
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, 8u << 20) == 0 &&
                 pthread_create(&thread, &attr, build_on_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  // The thread writes into this function's local job, so it must end before job is read or goes
  // out of scope.
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "error while building the application configuration: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(*job.config);
}

}  // namespace vcm::platform
