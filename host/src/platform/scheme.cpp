#include "platform/scheme.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "bridge/binary_route.hpp"
#include "media/case_file.hpp"
#include "platform/file_worker.hpp"
#include "platform/page_origin.hpp"

namespace vcm::platform {
namespace {

// A case file may be anything someone put in the synced folder: should it
// ever be shown as a document, it runs no script and gets no origin of ours.
enum class Policy { none, sandboxed, page };

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
            Policy policy = Policy::none) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given here are all that fetch() sees, the type included.
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy == Policy::sandboxed) soup_message_headers_append(headers, "Content-Security-Policy", "sandbox");
  if (policy == Policy::page) soup_message_headers_append(headers, "Content-Security-Policy", kPagePolicy);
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

// Case files are read and decoded on a few worker threads, so sixty photo
// thumbnails never hold up the window; each answer is handed back to the
// main thread, where WebKit wants its requests finished.
class CaseFileWorkers {
 public:
  CaseFileWorkers() {
    const int threads = std::clamp(static_cast<int>(g_get_num_processors()), 1, 4);
    pool_ = g_thread_pool_new(run, this, threads, FALSE, nullptr);
    g_thread_pool_set_sort_function(pool_, earlier_first, nullptr);
  }

  void submit(WebKitURISchemeRequest* request, media::CaseFileQuery query) {
    // A full-size file is what the user just clicked; it goes ahead of the
    // queue of thumbnails, which otherwise go in the order they were asked.
    const unsigned rank = (query.max ? 1u << 31 : 0u) | (next_++ & 0x7fffffffu);
    auto* job = new Job{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(query), {}, rank};
    g_thread_pool_push(pool_, job, nullptr);
  }

 private:
  struct Job {
    WebKitURISchemeRequest* request;
    media::CaseFileQuery query;
    bridge::HttpResponse response;
    unsigned rank;
  };

  static gint earlier_first(gconstpointer a, gconstpointer b, gpointer) {
    const unsigned x = static_cast<const Job*>(a)->rank;
    const unsigned y = static_cast<const Job*>(b)->rank;
    return x < y ? -1 : x > y ? 1 : 0;
  }

  static void run(gpointer data, gpointer self) {
    auto* job = static_cast<Job*>(data);
    job->response = media::serve_case_file(job->query, static_cast<CaseFileWorkers*>(self)->cache_);
    g_idle_add_full(G_PRIORITY_DEFAULT, answer, job, nullptr);
  }

  static gboolean answer(gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    bridge::HttpResponse& r = job->response;
    finish(job->request, r.status, r.content_type, std::move(r.body), Policy::sandboxed);
    g_object_unref(job->request);
    return G_SOURCE_REMOVE;
  }

  GThreadPool* pool_ = nullptr;
  unsigned next_ = 0;
  // Enough for a few hundred grid thumbnails.
  media::ThumbnailCache cache_{24u << 20};
};

constexpr const char* kText = "text/plain; charset=utf-8";

void serve_case_file(WebKitURISchemeRequest* request, std::string_view method, std::string_view query,
                     const bridge::OpenFolders& folders) {
  if (method != "GET") return finish(request, 405, kText, "case_file takes GET", Policy::sandboxed);
  media::QueryRefusal refusal;
  std::optional<media::CaseFileQuery> parsed = media::parse_case_file_query(query, refusal);
  if (!parsed) return finish(request, refusal.status, kText, std::move(refusal.text), Policy::sandboxed);
  try {
    folders.require(parsed->root);
  } catch (const std::exception& refused) {
    // A malformed root is a bad request; a well-formed one the user never picked is forbidden.
    const bool malformed = !parsed->root.starts_with('/');
    return finish(request, malformed ? 400 : 403, kText, refused.what(), Policy::sandboxed);
  }
  // Lives as long as the process: workers may still be busy at exit.
  static auto* workers = new CaseFileWorkers();
  workers->submit(request, std::move(*parsed));
}

// An image element cannot add a header, so case files go without the token: they only read, and
// only in a folder the user opened.
bool carries_token(WebKitURISchemeRequest* request, const std::string& token) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* given = headers ? soup_message_headers_get_one(headers, "x-vcm-bridge") : nullptr;
  return given != nullptr && token == given;
}

void serve_bytes(WebKitURISchemeRequest* request, std::string method, std::string path, std::string query,
                 const SchemeContext& scheme) {
  std::string error;
  std::optional<std::string> body = method == "POST" ? read_body(request, error) : std::string();
  if (!body) return finish(request, 500, kText, error);
  g_object_ref(request);
  auto response = std::make_shared<bridge::HttpResponse>();
  run_file_work(
      [=, body = std::move(*body), folders = scheme.folders] {
        *response = bridge::handle_binary_route(method, path, query, body, *folders);
      },
      [request, response] {
        finish(request, response->status, response->content_type, std::move(response->body));
        g_object_unref(request);
      });
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeContext*>(data);
  if (!shows_own_page(webkit_uri_scheme_request_get_web_view(request))) {
    return finish(request, 403, kText, "refused: not an application page");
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
    if (path == media::kCaseFileRoute) return serve_case_file(request, m, query, *scheme->folders);
    if (!carries_token(request, *scheme->token)) return finish(request, 403, kText, "refused: not the program's page");
    return serve_bytes(request, std::move(m), std::move(path), std::move(query), *scheme);
  }

  const assets::Entry* entry = assets::find(scheme->config->page, path);
  std::optional<std::string> content = entry ? assets::decompress(*entry) : std::nullopt;
  if (!content) return finish(request, 500, kText, "packaged page is damaged");
  finish(request, 200, assets::content_type(entry->path), std::move(*content), Policy::page);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const SchemeContext& scheme) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, const_cast<SchemeContext*>(&scheme), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace vcm::platform
