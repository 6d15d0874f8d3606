// Downloads the page starts (a link with a file name over bytes made in the
// page, such as a calendar file): saved where the user says, starting in the
// Downloads folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace vcm::platform {

class Downloads {
 public:
  explicit Downloads(bool automation) : automation_(automation) {}
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Handles every download of the context from now on; dialogs belong to window.
  void attach(WebKitWebContext* context, GtkWindow* window);

  // Automation only: save straight into folder under the suggested name, no
  // dialog; nullopt asks the user again.
  void preset_folder(std::optional<std::string> folder) { preset_folder_ = std::move(folder); }

 private:
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  void ask_user(WebKitDownload* download, const std::string& name);

  bool automation_;
  GtkWindow* window_ = nullptr;
  std::optional<std::string> preset_folder_;
};

}  // namespace vcm::platform
