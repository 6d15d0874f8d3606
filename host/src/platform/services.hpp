// The platform operations the page may call: folder picker, opening files and
// links, printing, relaunching, and the application's own identity.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/close_guard.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/open_folders.hpp"
#include "platform/config.hpp"
#include "platform/downloads.hpp"
#include "platform/updater.hpp"

namespace vcm::platform {

class GtkServices final : public bridge::PlatformServices {
 public:
  // `remembered_changed` runs once the remembered folder changed, so the page finds it next load.
  GtkServices(bool automation, std::vector<std::string> argv, Downloads* downloads, bridge::OpenFolders* folders,
              std::function<void()> remembered_changed);

  void attach(const Config* config, GtkWindow* window, WebKitWebView* view);
  void call(const std::string& name, const nlohmann::json& args, bridge::Respond respond) override;

  // Test seams, answered only when the program runs under automation.
  bool call_automation(const std::string& name, const nlohmann::json& args, const bridge::Respond& respond);

  // Prints the web view's content: the system dialog, or straight to a PDF
  // file when an automated test asked for that.
  void print(bridge::Respond respond);

 private:
  void pick_folder(const nlohmann::json& args, bridge::Respond respond);
  void open_path(const nlohmann::json& args, const bridge::Respond& respond);
  void open_url(const nlohmann::json& args, const bridge::Respond& respond);
  void restart(const bridge::Respond& respond);
  void remember_folder(const nlohmann::json& args, const bridge::Respond& respond);
  void guard_close(const nlohmann::json& args, const bridge::Respond& respond);
  // The window's close button (or the window manager): closes, or puts the question to the page.
  bool stop_close_request();
  // Closes the window as a close the page did not stop would.
  void close_window();

  const Config* config_ = nullptr;
  bool automation_;
  std::vector<std::string> argv_;
  Downloads* downloads_;
  bridge::OpenFolders* folders_;
  std::function<void()> remembered_changed_;
  std::unique_ptr<Updater> updater_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  unsigned next_listener_ = 1;
  bridge::CloseGuard close_guard_;

  // Automation-only answers.
  bool has_preset_pick_ = false;
  std::optional<std::string> preset_pick_;
  std::optional<std::string> print_to_file_;
};

}  // namespace vcm::platform
