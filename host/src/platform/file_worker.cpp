#include "platform/file_worker.hpp"

#include <glib.h>

#include <memory>

namespace vcm::platform {
namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> done;
};

gboolean finish(gpointer data) {
  const std::unique_ptr<Job> job(static_cast<Job*>(data));
  job->done();
  return G_SOURCE_REMOVE;
}

void run(gpointer data, gpointer) {
  auto* job = static_cast<Job*>(data);
  job->work();
  g_idle_add_full(G_PRIORITY_DEFAULT, finish, job, nullptr);
}

}  // namespace

void run_file_work(std::function<void()> work, std::function<void()> done) {
  // Lives as long as the process: work may still be under way at exit.
  static GThreadPool* const pool = g_thread_pool_new(run, nullptr, 1, FALSE, nullptr);
  g_thread_pool_push(pool, new Job{std::move(work), std::move(done)}, nullptr);
}

}  // namespace vcm::platform
