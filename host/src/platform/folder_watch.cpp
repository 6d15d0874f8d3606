#include "platform/folder_watch.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "fs/fingerprint.hpp"

namespace vcm::platform {

// What a worker thread read of the folder, handed back to the main thread.
struct FolderWatch::Snapshot {
  std::string fingerprint;
  std::vector<fs::CaseFolder> case_folders;
  std::uint64_t root_inode = 0;  // 0: not there
  std::uint64_t cases_inode = 0;
  bool network = false;
};

namespace {

// One report about this long after the last of a burst: a save is a
// temporary file, its writes and a rename, and the page should read once.
constexpr guint kSettleMs = 300;
// A folder that never settles (a long sync) is still read this often.
constexpr gint64 kLongestWaitUs = 2 * G_USEC_PER_SEC;
constexpr guint kPollMs = 3000;
// Even a monitored folder is read now and then: inotify drops events when its
// queue overflows and never sees a share mounted over the folder.
constexpr guint kSafetyPollMs = 30000;

// Writes made by the share's other clients never reach this computer's
// inotify on network file systems and FUSE (gvfs, sshfs, rclone, …).
bool is_network_file_system(std::filesystem::path path) {
  struct statfs info {};
  while (::statfs(path.c_str(), &info) != 0) {
    if (path == path.parent_path()) return false;
    path = path.parent_path();  // a drive not there: ask the folder it would be mounted in
  }
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9p
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x0BD00BD0:  // Lustre
    case 0x786F4256:  // VirtualBox shared folder
      return true;
    default:
      return false;
  }
}

std::uint64_t folder_inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_ino : 0;
}

FolderWatch::Snapshot read_snapshot(const std::string& root) {
  FolderWatch::Snapshot s;
  s.network = is_network_file_system(root);
  s.root_inode = folder_inode(root);
  s.cases_inode = folder_inode(root + "/cases");
  s.fingerprint = fs::folder_fingerprint(root, s.case_folders);
  return s;
}

// The folders this process's inotify watches, as (device, inode). GLib keeps
// a monitor whose watch the kernel refused (past the per-user limit) and only
// retries it quietly, so the kernel's own list tells whether one really works.
std::set<std::pair<dev_t, ino_t>> inotify_watched() {
  std::set<std::pair<dev_t, ino_t>> watched;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec) != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      unsigned long inode = 0;
      unsigned int device = 0;  // the kernel's own encoding: major in the top 12 bits
      if (std::sscanf(line.c_str(), "inotify wd:%*d ino:%lx sdev:%x", &inode, &device) == 2)
        watched.emplace(makedev(device >> 20, device & 0xfffff), inode);
    }
  }
  return watched;
}

}  // namespace

FolderWatch::FolderWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      force_polling_(g_strcmp0(g_getenv("VOSSARA_FOLDER_WATCH"), "poll") == 0),
      self_(std::make_shared<FolderWatch*>(this)) {}

FolderWatch::~FolderWatch() { stop(); }

void FolderWatch::watch(std::optional<std::string> root, std::function<void()> ready) {
  stop();
  if (!root) {
    if (ready) ready();
    return;
  }
  std::filesystem::path folder = std::filesystem::path(*root).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  root_ = folder.string();
  watching_ = true;
  ready_ = std::move(ready);
  read_folder(true);
}

void FolderWatch::stop() {
  ++generation_;
  watching_ = false;
  root_.clear();
  fingerprint_.reset();
  // A reading stuck on a share that went away must not hold up the next folder.
  reading_ = read_again_ = monitors_failed_ = polling_ = false;
  for (guint* timer : {&settle_timer_, &poll_timer_}) {
    if (*timer != 0) g_source_remove(*timer);
    *timer = 0;
  }
  drop_monitors();
  // The page's earlier call still gets its answer.
  if (ready_) std::exchange(ready_, nullptr)();
}

// Off the main thread: a network share may take seconds to answer.
void FolderWatch::read_folder(bool queue_if_busy) {
  if (!watching_) return;
  if (reading_) {
    read_again_ = read_again_ || queue_if_busy;
    return;
  }
  reading_ = true;
  struct Reading {
    std::weak_ptr<FolderWatch*> owner;
    std::uint64_t generation;
    std::string root;
    Snapshot snapshot;
  };
  auto* reading = new Reading{self_, generation_, root_, {}};
  std::thread([reading] {
    reading->snapshot = read_snapshot(reading->root);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          std::unique_ptr<Reading> r(static_cast<Reading*>(data));
          const auto owner = r->owner.lock();
          if (owner && (*owner)->generation_ == r->generation) (*owner)->take(std::move(r->snapshot));
          return G_SOURCE_REMOVE;
        },
        reading, nullptr);
  }).detach();
}

void FolderWatch::take(Snapshot snapshot) {
  reading_ = false;
  const bool first = !fingerprint_;
  const bool changed = !first && *fingerprint_ != snapshot.fingerprint;
  if (first || changed) {
    fingerprint_ = std::move(snapshot.fingerprint);
    arm(snapshot);
  }
  if (changed) changed_();
  if (first && ready_) std::exchange(ready_, nullptr)();
  if (read_again_) {
    read_again_ = false;
    read_folder(true);
  }
}

void FolderWatch::arm(const Snapshot& snapshot) {
  bool polling = force_polling_ || snapshot.network || monitors_failed_;
  if (!polling && !sync_monitors(snapshot)) monitors_failed_ = polling = true;
  if (polling) drop_monitors();
  if (polling != polling_ || poll_timer_ == 0) {
    g_log("vossara", G_LOG_LEVEL_DEBUG, "data folder %s: %s", root_.c_str(), polling ? "read every 3 s" : "monitored");
    if (poll_timer_ != 0) g_source_remove(poll_timer_);
    poll_timer_ = g_timeout_add(
        polling ? kPollMs : kSafetyPollMs,
        +[](gpointer self) -> gboolean {
          static_cast<FolderWatch*>(self)->read_folder(false);
          return G_SOURCE_CONTINUE;
        },
        this);
    polling_ = polling;
  }
}

// Monitors the data folder, its parent (which sees the folder renamed away or
// coming back), cases/ and each case folder; false when they cannot be trusted.
bool FolderWatch::sync_monitors(const Snapshot& snapshot) {
  const std::filesystem::path root(root_);
  const std::string cases = (root / "cases").string();
  std::map<std::string, std::uint64_t> wanted{{root_, snapshot.root_inode}, {cases, snapshot.cases_inode}};
  if (root.has_relative_path()) wanted.emplace(root.parent_path().string(), 0);
  for (const fs::CaseFolder& c : snapshot.case_folders) wanted.emplace(cases + "/" + c.name, c.inode);

  // A monitor follows the folder it was made for, so a folder replaced under
  // the same name needs a new one.
  for (auto it = monitors_.begin(); it != monitors_.end();) {
    const auto w = wanted.find(it->first);
    if (w != wanted.end() && w->second == it->second.inode) {
      wanted.erase(w);
      ++it;
    } else {
      release(it->second.monitor);
      it = monitors_.erase(it);
    }
  }
  if (wanted.empty()) return true;

  for (const auto& [path, inode] : wanted) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(file);
    if (monitor == nullptr) return false;
    g_signal_connect(monitor, "changed",
                     G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
                       static_cast<FolderWatch*>(self)->on_event();
                     }),
                     this);
    monitors_[path] = {inode, monitor};
  }
  const auto watched = inotify_watched();
  for (const auto& [path, inode] : wanted) {
    // A folder not there is watched for by GLib's own polling.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !watched.contains({st.st_dev, st.st_ino})) return false;
  }
  // Whatever changed between the reading and these monitors is caught by one more reading.
  on_event();
  return true;
}

void FolderWatch::release(GFileMonitor* monitor) {
  g_signal_handlers_disconnect_by_data(monitor, this);
  g_file_monitor_cancel(monitor);
  g_object_unref(monitor);
}

void FolderWatch::drop_monitors() {
  for (auto& [path, m] : monitors_) release(m.monitor);
  monitors_.clear();
}

void FolderWatch::on_event() {
  const gint64 now = g_get_monotonic_time();
  if (settle_timer_ != 0) {
    if (now - burst_start_ >= kLongestWaitUs) return;
    g_source_remove(settle_timer_);
  } else {
    burst_start_ = now;
  }
  settle_timer_ = g_timeout_add(
      kSettleMs,
      +[](gpointer self) -> gboolean {
        auto* watch = static_cast<FolderWatch*>(self);
        watch->settle_timer_ = 0;
        watch->read_folder(true);
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace vcm::platform
