// Notices when the data folder changes on disk, whoever changed it: another
// computer on the same share, a sync engine, or this program.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vcm::platform {

class FolderWatch {
 public:
  // changed runs on the main thread, about 300 ms after the last of a burst of changes.
  explicit FolderWatch(std::function<void()> changed);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches root instead of whatever was watched before; nullopt stops. ready
  // runs once the folder has been read as it is now: every change after that
  // is reported.
  void watch(std::optional<std::string> root, std::function<void()> ready);

  struct Snapshot;

 private:
  struct Monitor {
    std::uint64_t inode = 0;
    GFileMonitor* monitor = nullptr;
  };

  void stop();
  void read_folder(bool queue_if_busy);
  void take(Snapshot snapshot);
  void arm(const Snapshot& snapshot);
  bool sync_monitors(const Snapshot& snapshot);
  void release(GFileMonitor* monitor);
  void drop_monitors();
  void on_event();

  std::function<void()> changed_;
  const bool force_polling_;
  std::string root_;
  bool watching_ = false;
  std::uint64_t generation_ = 0;  // bumped on every stop; older readings are dropped
  std::optional<std::string> fingerprint_;
  std::function<void()> ready_;
  std::map<std::string, Monitor> monitors_;  // by path
  bool monitors_failed_ = false;
  bool polling_ = false;
  guint settle_timer_ = 0;
  guint poll_timer_ = 0;
  gint64 burst_start_ = 0;
  bool reading_ = false;
  bool read_again_ = false;
  // Readings come back from a worker thread through this, never to a watch that is gone.
  std::shared_ptr<FolderWatch*> self_;
};

}  // namespace vcm::platform
