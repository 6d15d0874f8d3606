/*
 * Carries out the commands the page sends to the desktop, on GTK and WebKitGTK. `call` matches the
 * command's name and passes the arguments to a handler, which checks them and answers through its
 * `Respond`, either before returning or later from a signal or callback. `attach` has to run
 * first, because handlers use the config, window, view and updater it stores. The folder commands
 * share `folders_`: a pick adds to it, and watching, remembering and opening are checked against
 * it. Closing goes through `close_guard_`, which the page arms and which decides whether a close
 * request ends the window or becomes an event for the page.
 */
#include "platform/services.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bridge/messages.hpp"
#include "bridge/permissions.hpp"
#include "platform/folder_watch.hpp"
#include "platform/page_origin.hpp"

namespace vcm::platform {
namespace {

using bridge::Reply;
using bridge::Respond;
using nlohmann::json;

Reply ok(json value = nullptr) { return Reply{true, std::move(value), {}}; }
Reply fail(std::string text) { return Reply{false, nullptr, std::move(text)}; }

// A missing key and a value that is not a string both give nullopt, so callers that report a
// missing argument say the same for a wrong type. An empty string counts as present.
std::optional<std::string> text_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Takes ownership of the error: the message is copied before the error is freed. The caller's own
// pointer is left dangling and must not be read again.
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// Where `path` really is, when that lies within one of `folders` (as they really are).
std::optional<std::string> real_path_within(const std::string& path, const std::vector<std::string>& folders) {
  // realpath resolves symbolic links and "..", so a link inside a folder that points elsewhere is
  // judged by its target. It fails for a path that does not exist, which therefore counts as not
  // within.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  const std::string found = real;
  std::free(real);
  for (const std::string& folder : folders) {
    char* real_folder = ::realpath(folder.c_str(), nullptr);
    // A folder that cannot be resolved now, such as one on an unmounted drive, is passed over so
    // the others can still match.
    if (real_folder == nullptr) continue;
    const std::string within = real_folder;
    std::free(real_folder);
    // The prefix has to end at a separator. With the folder "/data/a", "/data/a/x.pdf" passes, but
    // "/data/ab/x.pdf" has 'b' at index 7 and does not. "/" is the exception because it already
    // ends in the separator: in "/etc" the character after it is 'e'.
    if (found == within || (found.starts_with(within) && (within == "/" || found[within.size()] == '/'))) return found;
  }
  return std::nullopt;
}

// The kind of a file the opener must not be given, judged by its name and its first bytes.
std::optional<std::string_view> risky_file(const std::string& real) {
  struct stat st {};
  // A folder has no first bytes to judge, so it gets no kind and `open_path` goes on to open it.
  if (::stat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string head(4096, '\0');
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ssize_t n = fd >= 0 ? ::read(fd, head.data(), head.size()) : 0;
  if (fd >= 0) ::close(fd);
  // When the file cannot be opened or read, the head is empty and the name is all that is left to
  // judge by.
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bridge::risky_kind(std::filesystem::path(real).filename().string(), head);
}

// The page reads the folder again itself; it is told only that something changed.
void announce_folder_change(WebKitWebView* view) {
  // The view may be showing some other document, which must not receive the program's events.
  if (!shows_own_page(view)) return;
  webkit_web_view_evaluate_javascript(view, "window.dispatchEvent(new CustomEvent('vossara:folder-changed'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Sets, moves or ends the watch. The watch object is made on the first call and keeps that call's
// view for its notices. A null root is answered at once; for a folder, `respond` is moved into the
// callback handed to the watch, so nothing after that may use it.
void watch_folder(WebKitWebView* view, const bridge::OpenFolders& folders, const json& args, Respond respond) {
  constexpr const char* kCommand = "plugin:folder|watch";
  // One data folder is open at a time, so one watch serves the program for as long as it runs.
  static auto* const watch = new FolderWatch([view] { announce_folder_change(view); });
  // A missing "root" is an error while a null one is a valid request, so the two are told apart
  // before the value is read.
  if (!args.is_object() || !args.contains("root")) {
    return respond(fail(bridge::describe_missing_argument("root", kCommand)));
  }
  const json& root = args["root"];
  if (root.is_null()) {
    watch->watch(std::nullopt, nullptr);
    return respond(ok());
  }
  if (!root.is_string()) return respond(fail(bridge::describe_invalid_argument("root", kCommand, "a string or null")));
  // Not there right now is fine: a network drive may come back, and that is a change to report.
  if (!g_path_is_absolute(root.get_ref<const std::string&>().c_str())) return respond(fail("root must be absolute"));
  // The page can name any path, so it may watch just those folders that `folders` already allows.
  if (!folders.allows(root.get_ref<const std::string&>())) return respond(fail(std::string(bridge::kFolderNotOpened)));
  watch->watch(root.get<std::string>(), [respond = std::move(respond)] { respond(ok()); });
}

}  // namespace

// The downloads and folders pointers are borrowed and have to outlive this object. The arguments
// are kept so that `restart` can pass them on.
GtkServices::GtkServices(bool automation, std::vector<std::string> argv, Downloads* downloads,
                         bridge::OpenFolders* folders, std::function<void()> remembered_changed)
    : automation_(automation),
      argv_(std::move(argv)),
      downloads_(downloads),
      folders_(folders),
      remembered_changed_(std::move(remembered_changed)) {}

// Completes the construction once the window and view exist. The signal handlers below carry a
// plain `this` and are not disconnected here, so this object has to outlive the signals of both.
void GtkServices::attach(const Config* config, GtkWindow* window, WebKitWebView* view) {
  config_ = config;
  window_ = window;
  view_ = view;
  UpdaterConfig updates{VCM_UPDATE_MANIFEST_URL, VCM_UPDATE_PUBLIC_KEY, config->identity.version,
                        config->identity.identifier};
#ifdef VCM_WITH_AUTOMATION
  // Tests serve their own releases, signed with a key made for the test.
  if (automation_) {
    // The two variables act separately: one that is unset leaves the built-in value in place.
    if (const char* url = g_getenv("VOSSARA_TEST_UPDATE_MANIFEST")) updates.manifest_url = url;
    if (const char* key = g_getenv("VOSSARA_TEST_UPDATE_KEY")) updates.public_key = key;
  }
#endif
  updater_ = std::make_unique<Updater>(std::move(updates), view);

  // Returning TRUE from "delete-event" keeps GTK from going on to destroy the window; FALSE lets
  // it.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return static_cast<GtkServices*>(data)->stop_close_request();
                   }),
                   this);
  // What an earlier document said about its edits went with it; the new one says its own.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Committed is the point where the new document takes over. At the earlier
                     // load events the old page is still showing and the load may yet fail, so its
                     // guard has to stand until here.
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkServices*>(data)->close_guard_.page_replaced();
                   }),
                   this);
  // When the web process ends, its document is gone and can no longer answer a close request, so
  // the guard is told the same as for a new page.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     static_cast<GtkServices*>(data)->close_guard_.page_replaced();
                   }),
                   this);
}

// Returns true to keep the window open. In that case the page gets an event and may later send
// "plugin:window|close", which destroys the window without coming through here again.
bool GtkServices::stop_close_request() {
  if (close_guard_.on_close_request(shows_own_page(view_)) == bridge::CloseGuard::Verdict::close) return false;
  webkit_web_view_evaluate_javascript(view_, "window.dispatchEvent(new CustomEvent('vossara:close-requested'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

// gtk_widget_destroy does not emit "delete-event", so the guard is not asked a second time about a
// close the page has already agreed to.
void GtkServices::close_window() {
  // After the page's reply has gone out, and outside the handler of its message.
  g_idle_add_once(
      +[](gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }, window_);
}

void GtkServices::guard_close(const json& args, const Respond& respond) {
  constexpr const char* kCommand = "plugin:window|guard_close";
  if (!args.is_object() || !args.contains("guard"))
    return respond(fail(bridge::describe_missing_argument("guard", kCommand)));
  if (!args["guard"].is_boolean())
    return respond(fail(bridge::describe_invalid_argument("guard", kCommand, "a boolean")));
  // Read at the next close request; it lasts until the page sets it again or is replaced.
  close_guard_.set_guarded(args["guard"].get<bool>());
  respond(ok());
}

// Handlers that may answer later take `respond` by move; those that answer before they return
// borrow it. A name that matches nothing still gets a failure, so the page is not left waiting.
void GtkServices::call(const std::string& name, const json& args, Respond respond) {
  if (name == "plugin:dialog|open") return pick_folder(args, std::move(respond));
  if (name == "plugin:opener|open_path") return open_path(args, respond);
  if (name == "plugin:opener|open_url") return open_url(args, respond);
  if (name == "plugin:webview|print") return print(std::move(respond));
  if (name == "plugin:folder|watch") return watch_folder(view_, *folders_, args, std::move(respond));
  if (name == "plugin:folder|remember") return remember_folder(args, respond);
  if (name == "plugin:process|restart") return restart(respond);
  if (name == "plugin:window|guard_close") return guard_close(args, respond);
  if (name == "plugin:window|close") {
    // The reply goes first; the window itself is destroyed in a later turn of the main loop.
    respond(ok());
    return close_window();
  }
  if (name == "plugin:process|exit") {
    // A "code" that is missing or not an integer means 0: {"code": 3} exits with 3, {"code": "3"}
    // with 0.
    int code =
        args.is_object() && args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
    respond(ok());
    // This does not return to the main loop, so the reply has to be given before it.
    std::exit(code);
  }
  if (name == "plugin:app|name") return respond(ok(config_->identity.product_name));
  if (name == "plugin:app|version") return respond(ok(config_->identity.version));
  if (name == "plugin:app|identifier") return respond(ok(config_->identity.identifier));
  // Hands out a new number each time and records no listener, which is why unlisten and emit below
  // have nothing to do but answer.
  if (name == "plugin:event|listen") return respond(ok(next_listener_++));
  if (name == "plugin:event|unlisten" || name == "plugin:event|emit" || name == "plugin:resources|close") {
    return respond(ok());
  }
  if (name == "plugin:updater|check") return updater_->check(std::move(respond));
  if (name == "plugin:updater|download_and_install") return updater_->download_and_install(args, std::move(respond));
  // Granted, but the page takes the two steps together.
  if (name.starts_with("plugin:updater|")) return respond(fail("請使用下載並安裝"));
  respond(fail("command " + name + " not available"));
}

void GtkServices::pick_folder(const json& args, Respond respond) {
  // A preset answers one pick and is then used up. The separate flag is needed because an empty
  // `preset_pick_` is itself an answer: the user cancelled.
  if (automation_ && has_preset_pick_) {
    has_preset_pick_ = false;
    if (preset_pick_) folders_->allow(*preset_pick_);
    return respond(ok(preset_pick_ ? json(*preset_pick_) : json(nullptr)));
  }
  std::string title = "選擇資料夾";
  if (args.is_object() && args.contains("options") && args["options"].is_object()) {
    if (auto t = text_arg(args["options"], "title")) title = *t;
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "選擇", "取消");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The folder the user chose is one the page may work in from now on.
  auto* pending = new Respond([respond = std::move(respond), folders = folders_](Reply reply) {
    // A cancelled dialog replies with null, which is not a string, so no folder is added. The
    // folder is allowed before the page hears of it, so its next command can already use it.
    if (reply.ok && reply.value.is_string()) folders->allow(reply.value.get_ref<const std::string&>());
    respond(std::move(reply));
  });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     // Takes back the heap copy made for this signal and frees it when the handler
                     // ends.
                     std::unique_ptr<Respond> reply(static_cast<Respond*>(data));
                     json result = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // A choice without a local path yields no filename; the result then stays
                       // null, the same as a cancelled dialog.
                       if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         result = path;
                         g_free(path);
                       }
                     }
                     (*reply)(ok(result));
                     // A native dialog is not owned by its parent window. The reference from its
                     // creation is held until this point, since dropping it earlier would end the
                     // dialog before the user answered.
                     g_object_unref(dialog);
                   }),
                   pending);
  // Returns at once; the reply comes from the "response" handler.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkServices::open_path(const json& args, const Respond& respond) {
  auto path = text_arg(args, "path");
  if (!path) return respond(fail(bridge::describe_missing_argument("path", "plugin:opener|open_path")));
  // A relative path would be resolved against the program's working directory, which the page
  // knows nothing of.
  if (!g_path_is_absolute(path->c_str())) return respond(fail("path must be absolute"));
  // Only what lies in an open data folder, judged by where it really is, and never a file whose
  // default application would run what is in it.
  const std::optional<std::string> real = real_path_within(*path, folders_->all());
  // A file that does not exist ends here too, with the same message, because its real path cannot
  // be found.
  if (!real) return respond(fail("open refused: outside the data folder"));
  if (const std::optional<std::string_view> kind = risky_file(*real))
    return respond(fail("open refused: " + std::string(*kind)));
  GError* error = nullptr;
  // The resolved path is launched, not the one the page sent, so the launch names the same path
  // that was checked.
  char* uri = g_filename_to_uri(real->c_str(), nullptr, &error);
  if (!uri) return respond(fail(take_error(error)));
  // `error` is still null here, since the conversion succeeded, and so can be used again.
  gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  respond(launched ? ok() : fail(take_error(error)));
}

void GtkServices::open_url(const json& args, const Respond& respond) {
  auto url = text_arg(args, "url");
  if (!url) return respond(fail(bridge::describe_missing_argument("url", "plugin:opener|open_url")));
  // Checked before launching because the desktop picks a program by the address's scheme, whatever
  // that scheme is.
  if (!bridge::is_allowed_url(*url))
    return respond(fail("command plugin:opener|open_url not allowed for this address"));
  GError* error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error);
  respond(launched ? ok() : fail(take_error(error)));
}

void GtkServices::remember_folder(const json& args, const Respond& respond) {
  constexpr const char* kCommand = "plugin:folder|remember";
  if (!args.is_object() || !args.contains("root"))
    return respond(fail(bridge::describe_missing_argument("root", kCommand)));
  const json& root = args["root"];
  if (!root.is_null() && !root.is_string())
    return respond(fail(bridge::describe_invalid_argument("root", kCommand, "a string or null")));
  // A view into the string held by `args`, which lives until this call returns. Null becomes
  // nullopt, meaning no folder.
  const std::optional<std::string_view> folder =
      root.is_string() ? std::optional<std::string_view>(root.get_ref<const std::string&>()) : std::nullopt;
  // Copied before the change for comparison afterwards: remembering the same folder again is
  // answered with success but does not run `remembered_changed_`.
  const std::optional<std::string> before = folders_->remembered();
  if (!folders_->remember(folder)) return respond(fail(std::string(bridge::kFolderNotOpened)));
  if (folders_->remembered() != before && remembered_changed_) remembered_changed_();
  respond(ok());
}

// Starts the new process first and leaves the main loop after that, so a failed start leaves this
// one running and able to report it.
void GtkServices::restart(const Respond& respond) {
  // Start whatever file now stands at our path: after an update that is the
  // new program, while /proc/self/exe would still be the replaced one.
  GError* error = nullptr;
  char* link = g_file_read_link("/proc/self/exe", &error);
  if (!link) return respond(fail(take_error(error)));
  std::string self = link;
  g_free(link);
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix to the link once the running file has been replaced or removed:
  // "/opt/app/prog (deleted)" becomes "/opt/app/prog", where the new file stands.
  if (self.ends_with(kDeleted)) self.resize(self.size() - kDeleted.size());

  // The path takes the place of the first argument and the rest are passed on unchanged. These
  // pointers reach into `self` and `argv_`, so neither may change before the spawn; the list ends
  // with a null.
  std::vector<char*> argv{self.data()};
  for (size_t i = 1; i < argv_.size(); ++i) argv.push_back(argv_[i].data());
  argv.push_back(nullptr);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    return respond(fail(take_error(error)));
  }
  respond(ok());
  gtk_main_quit();
}

// Both ways of printing answer through the signals connected below. `pending` and the operation
// belong to the "finished" handler, except after a cancelled dialog, where this method releases
// them itself.
void GtkServices::print(Respond respond) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  // The quote sheet is laid out for A4 with its own 16 mm margins: GTK's default page (Letter on
  // some locales, 6.35 mm margins) would shrink it and add a second border.
  GtkPageSetup* page = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(page, a4);
  gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);
  // The four setters share one signature. Zero margins leave the sheet's own as the only ones.
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin}) {
    set(page, 0, GTK_UNIT_MM);
  }
  webkit_print_operation_set_page_setup(operation, page);
  gtk_paper_size_free(a4);
  g_object_unref(page);
  auto* pending = new Respond(std::move(respond));
  // Either "failed" or neither fires before "finished"; the reply goes once.
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                     // Replies but does not free `pending`, because "finished" still follows and
                     // reads it. Emptying the function tells that handler the answer has gone out.
                     auto* reply = static_cast<Respond*>(data);
                     if (*reply) {
                       (*reply)(fail(error ? error->message : "列印失敗"));
                       *reply = nullptr;
                     }
                   }),
                   pending);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                     std::unique_ptr<Respond> reply(static_cast<Respond*>(data));
                     if (*reply) (*reply)(ok());
                     g_object_unref(op);
                   }),
                   pending);

  // Prints without a dialog and returns at once. GTK picks the printer by name, and the output
  // address and format are given as settings.
  if (automation_ && print_to_file_) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    char* uri = g_filename_to_uri(print_to_file_->c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    webkit_print_operation_print(operation);
    return;
  }
  WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(operation, window_);
  // run_dialog is modal; a cancelled dialog never prints, so "finished" won't come.
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    std::unique_ptr<Respond> reply(pending);
    // Disconnected before `pending` is freed at the end of this block, so that no handler is left
    // holding the pointer. Cancelling is answered as success.
    g_signal_handlers_disconnect_by_data(operation, pending);
    if (*reply) (*reply)(ok());
    g_object_unref(operation);
  }
}

// False means the command was not taken and nothing was answered, so the caller must still deal
// with it. True means a reply has been given, even for an unknown name.
bool GtkServices::call_automation(const std::string& name, const json& args, const Respond& respond) {
  if (!automation_ || !name.starts_with("automation:")) return false;
  if (name == "automation:preset_folder_pick") {
    has_preset_pick_ = true;
    // Without a "path" the next pick behaves as if the user had cancelled.
    preset_pick_ = text_arg(args, "path");
    respond(ok());
  } else if (name == "automation:print_to_file") {
    // Without a "path" this is cleared and printing goes back to the dialog.
    print_to_file_ = text_arg(args, "path");
    respond(ok());
  } else if (name == "automation:request_close") {
    // As the window manager's close button would: through "delete-event".
    respond(ok());
    // Unlike gtk_widget_destroy, gtk_window_close goes through "delete-event", so the guard is
    // asked.
    g_idle_add_once(
        +[](gpointer window) { gtk_window_close(GTK_WINDOW(window)); }, window_);
  } else if (name == "automation:close_guarded") {
    respond(ok(close_guard_.guarded()));
  } else if (name == "automation:preset_download_folder") {
    downloads_->preset_folder(text_arg(args, "path"));
    respond(ok());
  } else {
    respond(fail("command " + name + " not found"));
  }
  return true;
}

}  // namespace vcm::platform
