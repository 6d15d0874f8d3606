#include "platform/downloads.hpp"

#include <glib/gstdio.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace vcm::platform {
namespace {

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// The name part only: a suggested name is the page's to choose, the folder is not.
std::string safe_name(const gchar* suggested) {
  std::string name;
  if (suggested != nullptr) {
    const GText base(g_path_get_basename(suggested));
    name = base.get();
  }
  if (name.empty() || name == "." || name == ".." || name == "/") name = "download";
  return name;
}

std::string downloads_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  return g_get_home_dir();
}

// WebKit's GTK 3 interface takes the destination as a file URI.
bool set_destination(WebKitDownload* download, const std::string& path) {
  const GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  // The user agreed to replace a file of that name, or a test asked for it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return true;
}

// Tells the page how a download it started ended, named by the address it downloaded: the
// saved file, nothing (the user cancelled) or why it failed. The page waits for this before it
// reports a file as saved.
void tell_page(WebKitDownload* download, const gchar* path, const gchar* error) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (view == nullptr || request == nullptr) return;
  const nlohmann::json detail = {
      {"uri", webkit_uri_request_get_uri(request)},
      {"path", path != nullptr ? nlohmann::json(path) : nlohmann::json(nullptr)},
      {"error", error != nullptr ? nlohmann::json(error) : nlohmann::json(nullptr)},
  };
  // ASCII only, so that no character ends the script's string early.
  const std::string script = "window.dispatchEvent(new CustomEvent('vossara:download', {detail: " +
                             detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "}))";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

constexpr const char* kFailedKey = "vcm-download-failed";

}  // namespace

void Downloads::attach(WebKitWebContext* context, GtkWindow* window) {
  window_ = window;
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
}

void Downloads::on_finished(WebKitDownload* download, gpointer) {
  // "finished" follows "failed" too; that one has already told the page.
  if (g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr) return;
  const gchar* destination = webkit_download_get_destination(download);
  const GText path(destination != nullptr ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
  tell_page(download, path ? path.get() : "", nullptr);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  const std::string name = safe_name(suggested);
  if (self->automation_ && self->preset_folder_) {
    g_mkdir_with_parents(self->preset_folder_->c_str(), 0777);
    const GText path(g_build_filename(self->preset_folder_->c_str(), name.c_str(), nullptr));
    if (!set_destination(download, path.get())) webkit_download_cancel(download);
    return TRUE;
  }
  self->ask_user(download, name);
  // Decided later, when the dialog answers; the download waits until then.
  return TRUE;
}

void Downloads::ask_user(WebKitDownload* download, const std::string& name) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("儲存檔案", window_, GTK_FILE_CHOOSER_ACTION_SAVE, "儲存", "取消");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_folder(files, downloads_folder().c_str());
  gtk_file_chooser_set_current_name(files, name.c_str());
  g_object_ref(download);
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<WebKitDownload*>(data);
        GText path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr);
        if (!path || !set_destination(pending, path.get())) webkit_download_cancel(pending);
        g_object_unref(pending);
        g_object_unref(dialog);
      }),
      download);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  // A cancelled save dialog is the user's choice, not a failure.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    tell_page(download, nullptr, nullptr);
    return;
  }
  auto* self = static_cast<Downloads*>(data);
  const char* why = error ? error->message : "unknown error";
  tell_page(download, nullptr, why);
  const gchar* destination = webkit_download_get_destination(download);
  g_warning("download to %s failed: %s", destination ? destination : "(no destination)", why);
  // Under automation nothing may wait for a click; the warning is enough there.
  if (self->automation_) return;
  GtkWidget* dialog = gtk_message_dialog_new(self->window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "檔案未能下載");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", why);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace vcm::platform
