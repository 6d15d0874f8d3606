// The shop-facing JSON API, free of any HTTP library so that its rules stay easy to read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rate_limit.hpp"
#include "store.hpp"

namespace signing {

inline constexpr std::size_t kMaxRequestBody = 256 * 1024;
// A signature of at most 1 MB as base64 inside its JSON.
inline constexpr std::size_t kMaxSignBody = 1536 * 1024;
// How much body a request to this path may carry.
std::size_t body_limit(const std::string& path);

struct HttpRequest {
  std::string method;
  std::string path;
  std::optional<std::string> origin;
  std::optional<std::string> authorization;
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct ApiOptions {
  std::string public_url;
  bool open_enrolment = false;
  // Per key for the shop's calls, per link for the customer's page.
  double key_rate = 10, key_burst = 20;
  double link_rate = 2, link_burst = 10;
};

using Clock = std::function<std::int64_t()>;
std::int64_t system_now_ms();
std::string iso_time(std::int64_t ms);
// "2026-09-12T06:30:00.000Z" or with an offset ("+08:00") to milliseconds; none for anything else.
std::optional<std::int64_t> parse_iso_time(std::string_view text);

// app://localhost and the browser mode's loopback pages; nothing wider.
bool is_allowed_origin(const std::string& origin);
// A key as the settings page makes it (or an operator's own): plain, printable, long enough.
bool is_plausible_key(const std::string& key);
// Empty when the payload has the documented shape, else what is wrong with it.
std::string payload_problem(const std::string& body);

class Api {
 public:
  Api(Store& store, ApiOptions options, Clock clock = system_now_ms);
  HttpResponse handle(const HttpRequest& request);
  // The answer to a body already known to be too large, before it is read.
  HttpResponse too_large(const HttpRequest& request) const;

 private:
  HttpResponse route(const HttpRequest& request);
  HttpResponse shop(const HttpRequest& request);
  HttpResponse customer(const HttpRequest& request, const std::string& token);
  HttpResponse sign(const HttpRequest& request, const std::string& token, std::int64_t now);
  HttpResponse signed_in_person(const HttpRequest& request, const std::string& id, const std::string& key_hash,
                                std::int64_t now);
  Store& store_;
  ApiOptions options_;
  Clock clock_;
  RateLimit key_limit_;
  RateLimit link_limit_;
};

}  // namespace signing
