#include "platform/run.hpp"

#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/dispatch.hpp"
#include "bridge/permissions.hpp"
#include "bridge_script.hpp"
#include "graphics/acceleration.hpp"
#include "platform/config.hpp"
#include "platform/downloads.hpp"
#include "platform/file_worker.hpp"
#include "platform/gl_probe.hpp"
#include "platform/page_origin.hpp"
#include "platform/scheme.hpp"
#include "platform/services.hpp"

namespace vcm::platform {
namespace {

struct Host {
  Config config;
  bool automation = false;
  bool accelerate = false;
  std::unique_ptr<bridge::OpenFolders> folders;
  std::string token;
  SchemeContext scheme{};
  std::unique_ptr<GtkServices> services;
  std::unique_ptr<Downloads> downloads;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
};

// A new secret for each run, known only to the bridge script and to us.
std::string new_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

void replace_once(std::string& text, std::string_view placeholder, const std::string& value) {
  if (const std::size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), value);
}

// The bridge script for the program's own top-level page only, with this run's token and the
// folder remembered now; put in again whenever that changes, for the page's next load.
void install_bridge_script(Host& host) {
  std::string script = kBridgeScript;
  replace_once(script, "__VCM_BRIDGE_TOKEN__", host.token);
  const std::optional<std::string> remembered = host.folders->remembered();
  replace_once(script, "__VCM_REMEMBERED_ROOT__",
               remembered ? nlohmann::json(*remembered).dump() : std::string("null"));
  replace_once(script, "__VCM_VERSION__", nlohmann::json(host.config.identity.version).dump());
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const gchar* const allow[] = {own_pages.c_str(), nullptr};
  webkit_user_content_manager_remove_all_scripts(host.content);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(host.content, user_script);
  webkit_user_script_unref(user_script);
}

std::string data_dir(const char* base, const std::string& identifier) {
  char* dir = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out = dir;
  g_free(dir);
  return out;
}

// Built as JavaScript values directly: going through JSON would escape every
// text here (a whole case.json, or two thousand of them from fs_read_texts)
// only for JavaScriptCore to parse it back.
JSCValue* to_js(JSCContext* context, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* js = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      return js;
    }
    case nlohmann::json::value_t::array: {
      GPtrArray* items = g_ptr_array_new_full(static_cast<guint>(value.size()), g_object_unref);
      for (const auto& item : value) g_ptr_array_add(items, to_js(context, item));
      JSCValue* js = jsc_value_new_array_from_garray(context, items);
      g_ptr_array_unref(items);
      return js;
    }
    case nlohmann::json::value_t::object: {
      JSCValue* js = jsc_value_new_object(context, nullptr, nullptr);
      for (const auto& [key, item] : value.items()) {
        JSCValue* property = to_js(context, item);
        jsc_value_object_set_property(js, key.c_str(), property);
        g_object_unref(property);
      }
      return js;
    }
    case nlohmann::json::value_t::boolean:
      return jsc_value_new_boolean(context, value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return jsc_value_new_number(context, value.get<double>());
    default:
      return jsc_value_new_null(context);
  }
}

void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const bridge::Reply& r) {
  JSCValue* envelope = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* ok = jsc_value_new_boolean(context, r.ok);
  JSCValue* payload = r.ok ? to_js(context, r.value) : to_js(context, r.error);
  jsc_value_object_set_property(envelope, "ok", ok);
  jsc_value_object_set_property(envelope, r.ok ? "value" : "error", payload);
  webkit_script_message_reply_return_value(reply, envelope);
  g_object_unref(payload);
  g_object_unref(ok);
  g_object_unref(envelope);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* host = static_cast<Host*>(data);
  // The reply may come later (the folder picker), so hold on to it.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  auto respond = [reply, context](const bridge::Reply& r) {
    reply_to_page(reply, context, r);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (!shows_own_page(host->view)) {
    respond({false, nullptr, "refused: not an application page"});
    return TRUE;
  }
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
  bool with_token = false;
  char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  if (text) {
    nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (request.is_object() && request.contains("cmd") && request["cmd"].is_string()) {
      cmd = request["cmd"].get<std::string>();
      if (request.contains("args")) args = request["args"];
      // Any frame in the window can reach the handler; only the bridge script in our own
      // top-level page knows the token.
      const auto token = request.find("token");
      with_token = token != request.end() && token->is_string() && token->get_ref<const std::string&>() == host->token;
    }
  }
  if (cmd.empty()) {
    respond({false, nullptr, "malformed request"});
    return TRUE;
  }
  if (!with_token) {
    respond({false, nullptr, "refused: not the program's page"});
    return TRUE;
  }
  if (host->services->call_automation(cmd, args, respond)) return TRUE;
  if (bridge::is_file_command(cmd)) {
    auto reply = std::make_shared<bridge::Reply>();
    run_file_work(
        [cmd, args = std::move(args), reply, folders = host->folders.get()] {
          bridge::dispatch(cmd, args, *folders, nullptr, [reply](bridge::Reply r) { *reply = std::move(r); });
        },
        [respond, reply] { respond(*reply); });
    return TRUE;
  }
  bridge::dispatch(cmd, args, *host->folders, host->services.get(), respond);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* host = static_cast<Host*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  switch (bridge::judge_navigation(address, webkit_navigation_action_is_user_gesture(action), host->automation)) {
    case bridge::Navigation::load:
      // The page never opens windows of its own; a new window would have no way back.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) break;
      return FALSE;
    case bridge::Navigation::open_outside:
      g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr);
      break;
    case bridge::Navigation::refuse:
      // A dropped file or address, a link to elsewhere: the program stays on its page, which is
      // told so (nothing else would show that anything happened).
      if (shows_own_page(view))
        webkit_web_view_evaluate_javascript(view, "window.dispatchEvent(new CustomEvent('vossara:navigation-refused'))",
                                            -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_print_request(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  // window.print() takes the same way as the page's print command.
  static_cast<Host*>(data)->services->print([](const bridge::Reply&) {});
  return TRUE;
}

GtkWidget* on_automation_view(WebKitAutomationSession*, gpointer data) {
  return GTK_WIDGET(static_cast<Host*>(data)->view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<Host*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->config.identity.product_name.c_str());
  webkit_application_info_set_version(info, 1, 1, 5);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), host);
}

struct Acceleration {
  bool on = false;
  bool driver_loaded = false;  // the renderer probe left the GL driver loaded
};

// Made before GTK starts, because turning GL off also spares GTK its own GL
// probe: GTK's GL is only ever used for WebKit's compositing.
Acceleration decide_acceleration() {
  graphics::ParsedRequest asked = graphics::parse_request(g_getenv(graphics::kOverrideVariable));
  if (!asked.understood) {
    g_printerr("%s: expected auto, always or never; using auto\n", graphics::kOverrideVariable);
  }
  Acceleration result;
  graphics::Facts facts{
      .software_forced = graphics::software_forced(g_getenv("LIBGL_ALWAYS_SOFTWARE")),
      .render_node = graphics::has_usable_render_node(),
      .gl_renderer =
          [&result] {
            result.driver_loaded = true;
            return probe_gl_renderer();
          },
  };
  graphics::Choice choice = graphics::choose(asked.request, facts);
  g_log("vossara", G_LOG_LEVEL_DEBUG, "hardware acceleration %s: %s", choice.accelerate ? "on" : "off",
        choice.reason.c_str());
  if (!choice.accelerate) g_setenv("GDK_GL", "disable", FALSE);
  result.on = choice.accelerate;
  return result;
}

WebKitWebContext* make_context(Host& host) {
  const std::string& id = host.config.identity.identifier;
  std::string data = data_dir(g_get_user_data_dir(), id);
  std::string cache = data_dir(g_get_user_cache_dir(), id);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  // WebKit's own limit follows the machine's whole memory, so it would only
  // start releasing caches once a small office PC is already swapping. These
  // start it at a third of 1 GiB (page) and of 256 MiB (network), which a
  // folder of two thousand cases stays well under.
  WebKitMemoryPressureSettings* network_pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(network_pressure, 256);
  webkit_website_data_manager_set_memory_pressure_settings(network_pressure);
  webkit_memory_pressure_settings_free(network_pressure);
  WebKitMemoryPressureSettings* page_pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(page_pressure, 1024);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", page_pressure, nullptr));
  webkit_memory_pressure_settings_free(page_pressure);
  g_object_unref(manager);
  // One local page: no resource is worth keeping for a later visit.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_automation_allowed(context, host.automation);
  if (host.automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &host);
  host.scheme = SchemeContext{&host.config, &host.token, host.folders.get()};
  register_app_scheme(context, host.scheme);
  return context;
}

WebKitWebView* make_view(Host& host, WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  host.content = content;
  install_bridge_script(host);
  g_signal_connect(content, "script-message-with-reply-received::vcmHost", G_CALLBACK(on_script_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vcmHost", nullptr);

  // Given at construction, so the view never sets up what the policy turns off.
  // The page plays no media, draws no 3D and needs no back-forward cache.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy",
      host.accelerate ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras", host.automation, "javascript-can-access-clipboard", FALSE, "enable-webgl", FALSE,
      "enable-webaudio", FALSE, "enable-media", FALSE, "enable-mediasource", FALSE, "enable-media-stream", FALSE,
      "enable-html5-database", FALSE, "enable-page-cache", FALSE, "enable-site-specific-quirks", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            host.automation, nullptr));
  g_object_unref(settings);
  // The view would otherwise show white between the window's first frame and the page's.
  GdkRGBA background;
  if (gdk_rgba_parse(&background, host.config.window.background))
    webkit_web_view_set_background_color(view, &background);
  // Held by the view from here on; the host keeps its pointer to change the script.
  g_object_unref(content);
  g_signal_connect(view, "print", G_CALLBACK(on_print_request), &host);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  return view;
}

}  // namespace

int run(int argc, char** argv) {
  auto host = std::make_unique<Host>();
  std::vector<std::string> args(argv, argv + argc);
#ifdef VCM_WITH_AUTOMATION
  for (const auto& a : args) host->automation = host->automation || a == "--automation";
#endif
  // A normal run is never driven from outside: the inspector's variables would let any local
  // user reach the page.
  if (!host->automation) {
    for (const char* variable : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_PIPE"})
      g_unsetenv(variable);
  }

  host->config = build_config_on_large_stack();
#ifdef VCM_WITH_AUTOMATION
  // A test's stand-in for another release: the same program under another version number.
  if (const char* version = g_getenv("VOSSARA_TEST_VERSION"); host->automation && version)
    host->config.identity.version = version;
#endif
  host->token = new_token();
  char* memory =
      g_build_filename(g_get_user_config_dir(), host->config.identity.identifier.c_str(), "data-folder.json", nullptr);
  host->folders = std::make_unique<bridge::OpenFolders>(memory);
  g_free(memory);

  // Platform services are known before the window; they reach it only once it exists.
  host->downloads = std::make_unique<Downloads>(host->automation);
  Host* self = host.get();
  host->services = std::make_unique<GtkServices>(host->automation, args, host->downloads.get(), host->folders.get(),
                                                 [self] { install_bridge_script(*self); });

  // The application id names the window to the desktop (Wayland's app id, X11's WM_CLASS), so
  // the dock groups it with the desktop entry of the same name and shows its icon.
  g_set_prgname(host->config.identity.identifier.c_str());
  g_set_application_name(host->config.window.title.c_str());
  Acceleration acceleration = decide_acceleration();
  host->accelerate = acceleration.on;
  std::thread preload;
  if (!acceleration.on && !acceleration.driver_loaded)
    hide_gl_driver_from_this_process();
  else if (!acceleration.driver_loaded)
    preload = preload_gl_driver();
  bool have_display = gtk_init_check(&argc, &argv);
  // WebKit sets up its own GL display next; the driver must be in place by then.
  if (preload.joinable()) preload.join();
  if (!have_display) {
    std::fputs("cannot open the display: the desktop program needs a graphical session\n", stderr);
    return 1;
  }
  // GTK makes the class from the program name with a capital first letter; the entry has none.
  gdk_set_program_class(host->config.identity.identifier.c_str());

  // The web process starts with the first load: ask for the page before
  // building the window, so that it boots while the window is made.
  const WindowConfig& wc = host->config.window;
  WebKitWebContext* context = make_context(*host);
  host->view = make_view(*host, context);
  std::string start = std::string(kPageOrigin) + "/" + wc.start_page;
  webkit_web_view_load_uri(host->view, start.c_str());

  host->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(host->window, wc.title.c_str());
  gtk_window_set_default_size(host->window, wc.width, wc.height);
  gtk_window_set_resizable(host->window, wc.resizable);
  gtk_window_set_icon_name(host->window, host->config.identity.identifier.c_str());
  g_signal_connect(host->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_set_size_request(GTK_WIDGET(host->view), wc.min_width, wc.min_height);
  gtk_container_add(GTK_CONTAINER(host->window), GTK_WIDGET(host->view));
  host->services->attach(&host->config, host->window, host->view);
  host->downloads->attach(context, host->window);
  gtk_widget_show_all(GTK_WIDGET(host->window));
  gtk_main();
  g_object_unref(context);
  return 0;
}

}  // namespace vcm::platform
