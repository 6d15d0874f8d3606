/*
 * Answers the HTTP requests of a signing service, where a shop creates quotes to be signed and a
 * customer signs them through a link. Api::handle turns exceptions into a 500 and passes the
 * request to route, which sends link paths to customer, serves page assets, and leaves the rest to
 * shop with CORS headers added. Customers are known by the token in the path, shops by the hash of
 * their bearer key, and both sides meet in the shared store. Each side reads the clock once per
 * request and hands that time on, so limits, store calls and replies agree on the moment.
 */
#include "api.hpp"

#include <sodium.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "customer_page.hpp"
#include "png_check.hpp"

namespace signing {
namespace {

// route cuts the token off after this prefix, and shop writes "/s/" itself when it builds a link,
// so the two must change together.
constexpr std::string_view kLinkPrefix = "/s/";
// The customer's side: a signing link's page and its signing.
bool is_link_path(std::string_view path) { return path.starts_with(kLinkPrefix); }

using nlohmann::json;

// dump throws on text that is not valid UTF-8; within route that ends in the catch of handle and
// becomes a 500.
HttpResponse reply(int status, const json& body) {
  return {status, {{"content-type", "application/json; charset=utf-8"}}, body.dump()};
}

// The code is the fixed part a client can test for; the message is left out of the body when
// empty.
HttpResponse refusal(int status, const std::string& code, const std::string& message = {}) {
  json body{{"error", code}};
  if (!message.empty()) body["message"] = message;
  return reply(status, body);
}

std::string base64(const std::string& bytes) {
  const auto variant = sodium_base64_VARIANT_ORIGINAL;
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// At most five digits keep stoi within int, 99999 at the largest, and the digit check keeps it
// from throwing or reading a sign. "65535" passes and "65536" does not.
bool is_port(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::stoi(text) <= 65535;
}

// Returns the key itself when there is a problem and nullptr otherwise, so callers can use the
// result both as a condition and as the name to report. number_float stands for any number here,
// because JSON text such as 5 is parsed as an integer. Optional excuses only a missing field: a
// present null is still the wrong type for a string.
const char* field_problem(const json& object, const char* key, json::value_t type, bool optional = false) {
  const auto it = object.find(key);
  if (it == object.end()) return optional ? nullptr : key;
  if (type == json::value_t::number_float ? !it->is_number() : it->type() != type) return key;
  return nullptr;
}

// NT$ one trillion is far beyond any curtain quote, and every whole dollar up to it prints exactly.
constexpr double kMaxAmount = 1e12;

// Both bounds are inclusive and the defaults admit negative amounts. The type check has to come
// first, since get<double> throws on a value that is not numeric.
const char* amount_problem(const json& object, const char* key, double low = -kMaxAmount, double high = kMaxAmount) {
  if (field_problem(object, key, json::value_t::number_float)) return key;
  const double value = object.at(key).get<double>();
  return std::isfinite(value) && value >= low && value <= high ? nullptr : key;
}

}  // namespace

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t ms) {
  // Split into whole seconds and a remainder: 1700000000123 gives 1700000000 and 123, printed as
  // 2023-11-14T22:13:20.123Z. This needs a time from 1970 on, as a negative remainder would not
  // print as three digits.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

namespace {

// Digits only, so that sign characters and spaces are not read as part of a number.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // A field that runs past the end is nullopt, so the parser can ask for every field before it
  // knows the length. With at most four digits per call the value cannot overflow.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// Returns UTC milliseconds, or nullopt unless the whole text is a date, a time to the second, an
// optional fraction and a zone. A time without a zone is refused because it names no definite
// moment.
std::optional<std::int64_t> parse_iso_time(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The order matters: once the seconds at 17 and 18 have been read, the text has at least 19
  // characters, so the separators can be indexed.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  std::size_t at = 19;
  std::int64_t ms = 0;
  if (at < text.size() && text[at] == '.') {
    std::size_t count = 0;
    // Three digits are kept, weighted 100, 10 and 1, and further ones are dropped without
    // rounding: ".5" is 500 ms and ".1239" is 123 ms.
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count)
      if (count < 3) ms += (text[at] - '0') * (count == 0 ? 100 : count == 1 ? 10 : 1);
    if (count == 0 || count > 9) return std::nullopt;
  }
  std::int64_t offset_minutes = 0;
  if (at + 1 == text.size() && text[at] == 'Z') {
    // UTC, as the page writes it.
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    // The length was matched exactly, so nothing may follow the offset. "-05:30" becomes -(5 * 60
    // + 30) = -330 minutes.
    const auto oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    offset_minutes = (text[at] == '+' ? 1 : -1) * (*oh * 60 + *om);
  } else {
    return std::nullopt;
  }
  std::tm t{};
  t.tm_year = *year - 1900;
  t.tm_mon = *month - 1;
  t.tm_mday = *day;
  t.tm_hour = *hour;
  t.tm_min = *minute;
  t.tm_sec = *second;
  // timegm reads the fields as UTC whatever the machine's time zone, and writes the normalised
  // date back into t, which the comparison below relies on. Hour 24 and second 60 move as well and
  // are refused.
  const std::time_t seconds = timegm(&t);
  // timegm normalises 31 February into March; a date that moved was not a date.
  if (t.tm_year != *year - 1900 || t.tm_mon != *month - 1 || t.tm_mday != *day || t.tm_hour != *hour ||
      t.tm_min != *minute || t.tm_sec != *second)
    return std::nullopt;
  // The offset is taken off to reach UTC: 08:30 at +08:00 has an offset of 480 minutes, so 28800
  // seconds are subtracted and 00:30 remains.
  return (static_cast<std::int64_t>(seconds) - offset_minutes * 60) * 1000 + ms;
}

// The match is exact, with an optional port for the two loopback addresses. The character after
// the base must be a colon, so a longer host name that merely begins with localhost does not
// match.
bool is_allowed_origin(const std::string& origin) {
  if (origin == "app://localhost") return true;
  for (const std::string base : {"http://127.0.0.1", "http://localhost"}) {
    if (origin == base) return true;
    if (origin.size() > base.size() + 1 && origin.compare(0, base.size(), base) == 0 && origin[base.size()] == ':' &&
        is_port(origin.substr(base.size() + 1)))
      return true;
  }
  return false;
}

// Accepts 16 to 256 bytes of printable ASCII without spaces. shop asks this before hashing, so
// with open enrolment a malformed key is turned away instead of being stored.
bool is_plausible_key(const std::string& key) {
  if (key.size() < 16 || key.size() > 256) return false;
  for (unsigned char c : key)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// Returns an empty string when the body is acceptable, and otherwise one of two sentences or the
// dotted path of the first bad field. shop recognises the two sentences by their exact text, so
// they must be changed in both places.
std::string payload_problem(const std::string& body) {
  // With exceptions switched off, a syntax error yields a discarded value instead of a throw.
  const json payload = json::parse(body, nullptr, false);
  if (payload.is_discarded()) return "body is not JSON";
  if (!payload.is_object()) return "body must be a JSON object";
  using T = json::value_t;
  // Each field is checked before it is read with [], because on a const json object that operator
  // requires the key to exist.
  if (auto bad = field_problem(payload, "company", T::object)) return std::string(bad);
  const auto& company = payload["company"];
  if (field_problem(company, "name", T::string)) return "company.name";
  for (const char* key : {"phone", "address", "taxId", "bankInfo"})
    if (field_problem(company, key, T::string, true)) return std::string("company.") + key;
  for (const char* key : {"customerName", "caseId"})
    if (field_problem(payload, key, T::string)) return key;
  if (field_problem(payload, "quote", T::object)) return "quote";
  const auto& quote = payload["quote"];
  for (const char* key : {"number", "title", "paymentTerms", "notes"})
    if (field_problem(quote, key, T::string)) return std::string("quote.") + key;
  for (const char* key : {"discount", "subtotal", "taxAmount", "total"})
    if (amount_problem(quote, key)) return std::string("quote.") + key;
  // Basis points, so 0 to 10000 covers 0 % to 100 %; 500 is 5 %.
  if (amount_problem(quote, "taxRateBasisPoints", 0, 10000)) return "quote.taxRateBasisPoints";
  // The field must be present even when the quote has no end date, which is written as null. Its
  // text is not checked as a date here.
  if (!quote.contains("validUntil") || !(quote["validUntil"].is_null() || quote["validUntil"].is_string()))
    return "quote.validUntil";
  if (field_problem(quote, "items", T::array)) return "quote.items";
  for (const auto& item : quote["items"]) {
    if (!item.is_object()) return "quote.items[]";
    for (const char* key : {"name", "spec", "unit"})
      if (field_problem(item, key, T::string)) return std::string("quote.items[].") + key;
    for (const char* key : {"quantity", "unitPrice", "lineTotal"})
      if (amount_problem(item, key)) return std::string("quote.items[].") + key;
  }
  // Items may be an empty list but terms may not: sign compares the customer's acceptedTerms with
  // this list, and an empty one would ask for no consent at all.
  if (field_problem(payload, "terms", T::array) || payload["terms"].empty()) return "terms";
  for (const auto& term : payload["terms"])
    if (!term.is_string()) return "terms[]";
  return {};
}

std::size_t body_limit(const std::string& path) { return is_link_path(path) ? kMaxSignBody : kMaxRequestBody; }

// The two limits are built from options_, and members are initialised in the order the class
// declares them, so options_ must stay declared ahead of both. Trailing slashes are cut from
// public_url because shop appends "/s/" to it.
Api::Api(Store& store, ApiOptions options, Clock clock)
    : store_(store),
      options_(std::move(options)),
      clock_(std::move(clock)),
      key_limit_(options_.key_rate, options_.key_burst),
      link_limit_(options_.link_rate, options_.link_burst) {
  while (!options_.public_url.empty() && options_.public_url.back() == '/') options_.public_url.pop_back();
}

namespace {

HttpResponse with_cors(HttpResponse response, const std::optional<std::string>& origin) {
  // Sent even when the origin is not allowed, so a cache does not hand the answer for one origin
  // to another.
  response.headers.emplace_back("vary", "Origin");
  if (origin && is_allowed_origin(*origin)) {
    response.headers.emplace_back("access-control-allow-origin", *origin);
    response.headers.emplace_back("access-control-allow-headers", "authorization, content-type");
    response.headers.emplace_back("access-control-allow-methods", "GET, POST, DELETE");
    response.headers.emplace_back("access-control-max-age", "600");
  }
  return response;
}

HttpResponse too_large_refusal(const std::string& path) {
  return refusal(413, "too_large", "request body is larger than " + std::to_string(body_limit(path) / 1024) + " KB");
}

HttpResponse rate_limited() {
  auto response = refusal(429, "rate_limited", "too many requests; try again in a moment");
  response.headers.emplace_back("retry-after", "1");
  return response;
}

// The customer's pages load nothing from elsewhere and may not be framed; the link's token is
// in the address, so it must not leak through a referrer or a cache.
HttpResponse page_response(int status, std::string_view type, std::string body, const char* cache) {
  // These sources block inline scripts and styles, so a page's own must come as separate files,
  // which route serves through page_asset.
  return {status,
          {{"content-type", std::string(type)},
           {"content-security-policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
            "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
           {"cache-control", cache},
           {"referrer-policy", "no-referrer"},
           {"x-content-type-options", "nosniff"}},
          std::move(body)};
}

// Plain spaces and the full-width one that Chinese keyboards type.
std::string trim(std::string_view text) {
  // Three bytes in UTF-8, compared and removed as a whole so that no character is split.
  constexpr std::string_view wide = "\u3000";
  // Takes one space off either end per round until none is left. Text made only of spaces ends up
  // empty, which sign treats as a missing name.
  for (;;) {
    if (text.starts_with(' ') || text.starts_with('\t'))
      text.remove_prefix(1);
    else if (text.starts_with(wide))
      text.remove_prefix(wide.size());
    else if (text.ends_with(' ') || text.ends_with('\t'))
      text.remove_suffix(1);
    else if (text.ends_with(wide))
      text.remove_suffix(wide.size());
    else
      return std::string(text);
  }
}

std::optional<std::string> from_base64(const std::string& text) {
  // Four characters carry three bytes, and the extra three cover a last incomplete group: 8
  // characters reserve 9 bytes and fill at most 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  // No characters are ignored and no end pointer is given, so the whole text must be padded
  // base64. A leading "data:" is refused too, since the colon is outside the alphabet.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace

// Follows the split made in route: link paths answer without CORS headers and other paths with
// them.
HttpResponse Api::too_large(const HttpRequest& request) const {
  return is_link_path(request.path) ? too_large_refusal(request.path)
                                    : with_cors(too_large_refusal(request.path), request.origin);
}

HttpResponse Api::handle(const HttpRequest& request) {
  try {
    return route(request);
  } catch (const std::exception& error) {
    // The detail goes only to the log; the client sees just the code "internal".
    std::fprintf(stderr, "signing-service: %s %s: %s\n", request.method.c_str(), request.path.c_str(), error.what());
    return with_cors(refusal(500, "internal"), request.origin);
  }
}

HttpResponse Api::route(const HttpRequest& request) {
  if (is_link_path(request.path)) {
    // The token is exactly one path segment: "/s/" alone or a further slash is a 404 before the
    // limiter or the store is asked.
    const std::string token = request.path.substr(kLinkPrefix.size());
    if (token.empty() || token.find('/') != std::string::npos) return refusal(404, "not_found");
    return customer(request, token);
  }
  // Assets are tried before shop because they need no key. A path that is no asset falls through
  // and gets its 404 there.
  if (request.method == "GET") {
    if (const auto asset = page_asset(request.path))
      return page_response(200, asset->content_type, std::string(asset->body), "public, max-age=300");
  }
  return with_cors(shop(request), request.origin);
}

HttpResponse Api::customer(const HttpRequest& request, const std::string& token) {
  const std::int64_t now = clock_();
  // Counted per token and before the store is asked, so unknown tokens are limited as well.
  if (!link_limit_.allow(token, now)) return rate_limited();
  if (request.method == "POST") return sign(request, token, now);
  if (request.method != "GET" && request.method != "HEAD") return refusal(405, "method_not_allowed");
  // The lookup result goes on even when empty; customer_page then chooses both the text and the
  // status.
  const Page page = customer_page(store_.find_by_token(token, now));
  return page_response(page.status, "text/html; charset=utf-8", page.html, "no-store");
}

HttpResponse Api::sign(const HttpRequest& request, const std::string& token, std::int64_t now) {
  if (request.body.size() > kMaxSignBody) return too_large_refusal(request.path);
  // Looked up before the body is parsed, so a closed request is answered without decoding a
  // picture. The store decides again at the end.
  const auto state = store_.find_by_token(token, now);
  if (!state) return refusal(404, "not_found");
  if (state->status != "pending") return reply(409, {{"error", "not_pending"}, {"status", state->status}});

  // A discarded value is not an object either, so the one test below covers broken JSON as well.
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refusal(400, "invalid_request", "body must be a JSON object");
  const auto name = body.find("signerName");
  const auto accepted = body.find("acceptedTerms");
  const auto picture = body.find("signaturePng");
  // The 400 counts bytes before trimming. A Chinese character usually takes three in UTF-8, so
  // about 133 of them fit.
  if (name == body.end() || !name->is_string() || trim(name->get<std::string>()).empty() ||
      name->get<std::string>().size() > 400)
    return refusal(400, "invalid_request", "signerName");
  // Every statement the shop asked for, as it asked: ticking fewer is not consent.
  if (accepted == body.end() || *accepted != json::parse(state->payload)["terms"])
    return refusal(400, "invalid_request", "acceptedTerms");
  if (picture == body.end() || !picture->is_string()) return refusal(400, "invalid_request", "signaturePng");
  const auto png = from_base64(picture->get<std::string>());
  if (!png) return refusal(400, "invalid_signature", "signaturePng is not a PNG picture");
  // Counted in bytes before a pixel is decoded.
  if (png->size() > kMaxSignatureBytes) return refusal(413, "too_large", "the signature is larger than 1 MB");
  switch (check_png(*png)) {
    case PngCheck::png:
      break;
    case PngCheck::not_png:
      return refusal(400, "invalid_signature", "signaturePng is not a PNG picture");
    case PngCheck::too_many_pixels:
      return refusal(400, "invalid_signature",
                     "signaturePng is larger than " + std::to_string(kMaxSignatureSide) + " pixels a side or " +
                         std::to_string(kMaxSignaturePixels) + " pixels in all");
  }

  // accepted equals the stored terms by now, and payload_problem admitted those only as a list of
  // strings, so the conversion finds the type it needs. The signing time is the service's own
  // clock, not a value from the request.
  Signature signature{*png, trim(name->get<std::string>()), now, accepted->get<std::vector<std::string>>()};
  // Another request may have signed or closed this one since the lookup above, so the store's
  // result decides, not the earlier state.
  switch (store_.sign(token, signature, now)) {
    case SignResult::stored:
      return reply(200, {{"status", "signed"}, {"signedAt", iso_time(now)}});
    case SignResult::not_found:
      return refusal(404, "not_found");
    case SignResult::not_pending:
      break;
  }
  // Read again because the status seen at the start was still pending; the reply should name what
  // it has become.
  const auto now_state = store_.find_by_token(token, now);
  return reply(409, {{"error", "not_pending"}, {"status", now_state ? now_state->status : "not_found"}});
}

HttpResponse Api::shop(const HttpRequest& request) {
  static const std::string prefix = "/v1/requests";
  // The slash after the prefix is required, so "/v1/requestsabc" is not taken for a request id.
  if (request.path != prefix && request.path.rfind(prefix + "/", 0) != 0) return refusal(404, "not_found");
  // Answered before the key is asked for, because browsers send a preflight without the
  // authorization header. route adds the CORS headers it needs.
  if (request.method == "OPTIONS") return {204, {}, {}};

  static const std::string bearer = "Bearer ";
  if (!request.authorization || request.authorization->rfind(bearer, 0) != 0) return refusal(401, "unauthorized");
  const std::string key = request.authorization->substr(bearer.size());
  if (!is_plausible_key(key)) return refusal(401, "unauthorized");
  // From here on the store and the limiter are given only the hash, not the key.
  const std::string key_hash = hash_key(key);
  const std::int64_t now = clock_();
  // With open enrolment an unknown key is registered on its first use. Otherwise it gets the same
  // 401 as a missing or malformed one, so the reply does not tell them apart.
  if (!store_.has_key(key_hash)) {
    if (!options_.open_enrolment) return refusal(401, "unauthorized");
    store_.add_key(key_hash, now);
  }
  if (!key_limit_.allow(key_hash, now)) return rate_limited();

  if (request.path == prefix) {
    if (request.method != "POST") return refusal(405, "method_not_allowed");
    if (request.body.size() > kMaxRequestBody) return too_large_refusal(request.path);
    // The two sentences about the whole body are passed on as they are; anything else is a field
    // path and gets the prefix.
    if (const auto problem = payload_problem(request.body); !problem.empty())
      return refusal(400, "invalid_request",
                     problem == "body is not JSON" || problem == "body must be a JSON object"
                         ? problem
                         : "missing or wrong field: " + problem);
    // The body is handed over as the text received, not written out again from the parsed JSON.
    const auto created = store_.create_request(key_hash, request.body, now);
    return reply(201, {{"id", created.id},
                       {"url", options_.public_url + "/s/" + created.token},
                       {"expiresAt", iso_time(created.expires_at)}});
  }

  // The path is known to continue with a slash here, so the cut is within range, though the id may
  // come out empty.
  std::string id = request.path.substr(prefix.size() + 1);
  static const std::string in_person = "/signed-in-person";
  // Tested ahead of the general slash check, which would refuse this path. "abc/signed-in-person"
  // leaves "abc", and the strict size comparison keeps the id from becoming empty.
  if (id.size() > in_person.size() && id.ends_with(in_person)) {
    id.resize(id.size() - in_person.size());
    if (id.find('/') != std::string::npos) return refusal(404, "not_found");
    if (request.method != "POST") return refusal(405, "method_not_allowed");
    return signed_in_person(request, id, key_hash, now);
  }
  if (id.empty() || id.find('/') != std::string::npos) return refusal(404, "not_found");
  if (request.method == "GET") {
    // Id and key hash go in together, and an empty result is a 404 without saying which of them
    // did not match.
    const auto state = store_.find(id, key_hash, now);
    if (!state) return refusal(404, "not_found");
    json body{{"status", state->status}};
    // The status is sent in either case; the signature is added only once there is one, with the
    // picture embedded so the shop needs no second request.
    if (state->signature) {
      const auto& sig = *state->signature;
      body["signature"] = {{"imageDataUrl", "data:image/png;base64," + base64(sig.png)},
                           {"signerName", sig.signer_name},
                           {"signedAt", iso_time(sig.signed_at)},
                           {"acceptedTerms", sig.accepted_terms}};
    }
    return reply(200, body);
  }
  if (request.method == "DELETE") {
    // Each result returns from its own case. A value added to RevokeResult without a case here
    // would fall through to the 405 below.
    switch (store_.revoke(id, key_hash, now)) {
      case RevokeResult::revoked:
        return reply(200, {{"ok", true}});
      case RevokeResult::already_signed:
        return refusal(409, "already_signed");
      case RevokeResult::not_found:
        return refusal(404, "not_found");
    }
  }
  return refusal(405, "method_not_allowed");
}

// The shop tells that the quote was signed in person, so that the link closes and says so.
HttpResponse Api::signed_in_person(const HttpRequest& request, const std::string& id, const std::string& key_hash,
                                   std::int64_t now) {
  if (request.body.size() > kMaxRequestBody) return too_large_refusal(request.path);
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refusal(400, "invalid_request", "body must be a JSON object");
  const auto field = body.find("signedAt");
  // A missing field, a wrong type and an unreadable time all end as nullopt and share one refusal.
  const auto signed_at = field != body.end() && field->is_string() ? parse_iso_time(field->get<std::string>())
                                                                   : std::optional<std::int64_t>();
  if (!signed_at) return refusal(400, "invalid_request", "missing or wrong field: signedAt");
  // Two different times go in: the one the shop reports for the signing on paper, and the
  // service's own now. If a signature is already there, the shop gets a 409 instead.
  switch (store_.replace(id, key_hash, *signed_at, now)) {
    case ReplaceResult::replaced:
      return reply(200, {{"status", "replaced"}});
    case ReplaceResult::already_signed:
      return refusal(409, "already_signed");
    case ReplaceResult::not_found:
      break;
  }
  return refusal(404, "not_found");
}

}  // namespace signing
