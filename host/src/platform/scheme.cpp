#include "platform/scheme.hpp"

#include <cstring>
#include <optional>
#include <string>

#include "bridge/binary_route.hpp"
#include "platform/page_origin.hpp"

namespace vcm::platform {
namespace {

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The whole body, or nullopt with `error` set: a body cut short must never
// reach the file as if it were complete.
std::optional<std::string> read_body(WebKitURISchemeRequest* request, std::string& error) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (in == nullptr) return body;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (goffset length = soup_message_headers_get_content_length(headers); length > 0) {
      body.reserve(static_cast<size_t>(length));
    }
  }
  char buffer[64 * 1024];
  GError* failure = nullptr;
  gssize n;
  while ((n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, &failure)) > 0) {
    body.append(buffer, static_cast<size_t>(n));
  }
  g_object_unref(in);
  if (n < 0) {
    error = failure ? failure->message : "the request body could not be read";
    g_clear_error(&failure);
    return std::nullopt;
  }
  return body;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const Config*>(data);
  if (!shows_own_page(webkit_uri_scheme_request_get_web_view(request))) {
    return finish(request, 403, "text/plain; charset=utf-8", "refused: not an application page");
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "/";

  if (bridge::is_binary_route(path)) {
    std::string query;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (const char* q = uri ? std::strchr(uri, '?') : nullptr) {
      query = q + 1;
      if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string m = method ? method : "GET";
    std::string error;
    std::optional<std::string> body = m == "POST" ? read_body(request, error) : std::string();
    if (!body) return finish(request, 500, "text/plain; charset=utf-8", error);
    bridge::HttpResponse r = bridge::handle_binary_route(m, path, query, *body);
    return finish(request, r.status, r.content_type, std::move(r.body));
  }

  const assets::Entry* entry = assets::find(config->page, path);
  std::optional<std::string> content = entry ? assets::decompress(*entry) : std::nullopt;
  if (!content) return finish(request, 500, "text/plain; charset=utf-8", "packaged page is damaged");
  finish(request, 200, assets::content_type(entry->path), std::move(*content));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const Config& config) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, const_cast<Config*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace vcm::platform
