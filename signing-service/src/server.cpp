/*
 * Carries requests from libsoup to the Api and its answers back. While a body arrives, two signal
 * handlers compare it with the limit for its path; one that is too large is flagged and dropped,
 * and on_request later reads the flag to choose which Api call answers. Flag and byte count hang
 * on the message itself and go away with it. The Server object owns the listening socket's
 * lifetime, and requests are answered only while the main loop runs.
 */
#include "server.hpp"

#include <libsoup/soup.h>

#include <stdexcept>

namespace signing {
namespace {

// An absent header gives no value, which stays distinct from a header sent empty.
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = soup_message_headers_get_one(headers, name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void send(SoupServerMessage* msg, const HttpResponse& response) {
  auto* headers = soup_server_message_get_response_headers(msg);
  std::string type;
  // The content type is held back because soup_server_message_set_response takes it as an
  // argument. The comparison is exact, so the Api must spell the name in lower case.
  for (const auto& [name, value] : response.headers) {
    if (name == "content-type")
      type = value;
    else
      soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  if (!response.body.empty())
    soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

constexpr const char* kTooLarge = "vossara-too-large";

void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto* api = static_cast<Api*>(data);
  auto* in = soup_server_message_get_request_headers(msg);
  HttpRequest request{soup_server_message_get_method(msg), path, header(in, "Origin"), header(in, "Authorization"), {}};
  // Checked before the body is read: it has been discarded, and handle would take the request for
  // one with an empty body.
  if (g_object_get_data(G_OBJECT(msg), kTooLarge)) {
    send(msg, api->too_large(request));
    return;
  }
  GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize size = 0;
  const auto* body = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty body may come as a null pointer, which must not reach assign.
  if (body) request.body.assign(body, size);
  g_bytes_unref(bytes);
  send(msg, api->handle(request));
}

// libsoup reads a request's whole body before the handler runs (it only stops early for
// "Expect: 100-continue"), so an oversized body is drained without being kept: memory stays
// bounded however much a client sends, and the handler then answers 413.
void refuse_body(SoupServerMessage* msg) {
  // Set once, the flag also makes on_got_chunk ignore the rest of the body.
  g_object_set_data(G_OBJECT(msg), kTooLarge, GINT_TO_POINTER(1));
  auto* body = soup_server_message_get_request_body(msg);
  // Turning accumulation off stops later chunks from being kept; truncating drops those already
  // held. Both are needed when the limit is passed midway.
  soup_message_body_set_accumulate(body, FALSE);
  soup_message_body_truncate(body);
}

std::size_t limit_of(SoupServerMessage* msg) {
  const char* path = g_uri_get_path(soup_server_message_get_uri(msg));
  return body_limit(path ? path : "");
}

void on_got_headers(SoupServerMessage* msg, gpointer) {
  auto* in = soup_server_message_get_request_headers(msg);
  // Only a declared length can be judged this early. A chunked body has none and is counted in
  // on_got_chunk instead.
  if (soup_message_headers_get_encoding(in) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(in) > static_cast<goffset>(limit_of(msg)))
    refuse_body(msg);
}

void on_got_chunk(SoupServerMessage* msg, GBytes* chunk, gpointer) {
  if (g_object_get_data(G_OBJECT(msg), kTooLarge)) return;
  auto* received = static_cast<gsize*>(g_object_get_data(G_OBJECT(msg), "vossara-received"));
  // The count is created with the first chunk and freed by GObject together with the message.
  if (!received) {
    received = g_new0(gsize, 1);
    g_object_set_data_full(G_OBJECT(msg), "vossara-received", received, g_free);
  }
  *received += g_bytes_get_size(chunk);
  // A body of exactly the limit passes: with 262144 allowed, byte 262145 is the first to be
  // refused.
  if (*received > limit_of(msg)) refuse_body(msg);
}

void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer) {
  g_signal_connect(msg, "got-headers", G_CALLBACK(on_got_headers), nullptr);
  g_signal_connect(msg, "got-chunk", G_CALLBACK(on_got_chunk), nullptr);
}

}  // namespace

Server::Server(Api& api, const std::string& host, unsigned port) : api_(api) {
  server_ = soup_server_new("server-header", "vossara-signing-service", nullptr);
  soup_server_add_handler(server_, nullptr, on_request, &api_, nullptr);
  g_signal_connect(server_, "request-started", G_CALLBACK(on_request_started), &api_);
  // Parses a literal address and looks up no names, so "localhost" gives null.
  GSocketAddress* address = g_inet_socket_address_new_from_string(host.c_str(), port);
  if (!address) {
    g_object_unref(server_);
    throw std::runtime_error("not an IP address: " + host);
  }
  // A socket of our own for a longer queue of waiting connections than GIO's 10: a proxy
  // that opens a connection per request would otherwise see refusals in a burst.
  GError* error = nullptr;
  GSocket* socket = g_socket_new(g_socket_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, &error);
  bool ok = socket != nullptr;
  if (ok) {
    g_socket_set_listen_backlog(socket, 1024);
    // The chain stops at the first failing step, whose error is reported below. TRUE allows the
    // address to be reused, so a restart need not wait for old connections to time out.
    ok = g_socket_bind(socket, address, TRUE, &error) && g_socket_listen(socket, &error) &&
         soup_server_listen_socket(server_, socket, static_cast<SoupServerListenOptions>(0), &error);
  }
  g_object_unref(address);
  if (socket) g_object_unref(socket);
  if (!ok) {
    const std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    // A constructor that throws never gets its destructor run, so the server is released here.
    g_object_unref(server_);
    throw std::runtime_error("cannot listen on " + host + ": " + message);
  }
  // The port is read back from the server because the system chose it if 0 was asked for.
  GSList* uris = soup_server_get_uris(server_);
  if (uris) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

Server::~Server() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

}  // namespace signing
