// The API over real HTTP: the server runs on its own thread and main context, on 127.0.0.1.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "api.hpp"
#include "server.hpp"
#include "store.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace signing;

namespace {

constexpr std::int64_t kT0 = 1'780'000'000'000;  // 2026-05-28T20:26:40Z
const std::string kKey = "k7Jd0vQx2mS9pLw4rT6yB1nF8hZ3cE5aGuViXoKqMsN";
const std::string kOtherKey = "another-shop-key-0123456789abcdef";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  json data() const { return json::parse(body); }
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A plain HTTP/1.1 exchange with Connection: close, so that malformed bodies can be sent too.
Reply exchange(unsigned port, const std::string& head, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("connect failed");
  }
  const bool chunked = head.find("Transfer-Encoding: chunked") != std::string::npos;
  std::string out = head + "Connection: close\r\n";
  if (chunked) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    out += "\r\n" + std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  } else {
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // A refused oversized body may close the socket before all of it is sent.
  for (std::size_t sent = 0; sent < out.size();) {
    const auto n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buffer[65536];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<std::size_t>(n));
  close(fd);

  Reply reply;
  const auto end = in.find("\r\n\r\n");
  if (end == std::string::npos) throw std::runtime_error("no reply: " + in);
  reply.status = std::stoi(in.substr(9, 3));
  for (std::size_t line = in.find("\r\n") + 2; line < end;) {
    const auto next = in.find("\r\n", line);
    const auto colon = in.find(':', line);
    reply.headers[lower(in.substr(line, colon - line))] = in.substr(colon + 2, next - colon - 2);
    line = next + 2;
  }
  reply.body = in.substr(end + 4);
  return reply;
}

json payload() {
  return {{"company", {{"name", "沃莎設計"}, {"phone", "02-1234-5678"}}},
          {"customerName", "王小姐"},
          {"caseId", "VSC-20260910-0001"},
          {"quote",
           {{"number", "Q-0001"},
            {"title", "客廳窗簾"},
            {"items",
             {{{"name", "遮光布"},
               {"spec", "寬 240"},
               {"unit", "才"},
               {"quantity", 12},
               {"unitPrice", 350},
               {"lineTotal", 4200}}}},
            {"discount", 0},
            {"taxRateBasisPoints", 500},
            {"subtotal", 4200},
            {"taxAmount", 210},
            {"total", 4410},
            {"validUntil", nullptr},
            {"paymentTerms", "簽約付 50%"},
            {"notes", ""}}},
          {"terms", {"條款一", "條款二", "條款三"}}};
}

class HttpTest : public ::testing::Test {
 protected:
  void start(bool open_enrolment) {
    dir_ = fs::temp_directory_path() / ("signing-http-" + random_text(6));
    {
      Store setup(dir_);
      setup.add_key(hash_key(kKey), kT0);
      setup.add_key(hash_key(kOtherKey), kT0);
    }
    std::promise<unsigned> ready;
    auto port = ready.get_future();
    thread_ = std::thread([this, open_enrolment, &ready] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      {
        Store store(dir_);
        Api api(store, {"https://sign.example.com/", open_enrolment}, [this] { return now_.load(); });
        Server server(api, "127.0.0.1", 0);
        loop_ = g_main_loop_new(context, FALSE);
        ready.set_value(server.port());
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
      }
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    port_ = port.get();
  }
  void SetUp() override { start(false); }
  void TearDown() override {
    g_main_context_invoke(
        g_main_loop_get_context(loop_),
        +[](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    fs::remove_all(dir_);
  }

  Reply call(const std::string& method, const std::string& path, const std::string& body = {},
             const std::string& key = kKey, const std::string& extra = {}) {
    std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!key.empty()) head += "Authorization: Bearer " + key + "\r\n";
    if (!body.empty()) head += "Content-Type: application/json\r\n";
    return exchange(port_, head, body);
  }
  json create(const std::string& key = kKey) {
    const auto reply = call("POST", "/v1/requests", payload().dump(), key);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.data();
  }
  std::string token_of(const json& created) {
    const std::string url = created["url"];
    return url.substr(url.rfind('/') + 1);
  }

  fs::path dir_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  unsigned port_ = 0;
  std::atomic<std::int64_t> now_{kT0};
};

TEST_F(HttpTest, CreatesAndQueriesAPendingRequest) {
  const auto created = create();
  const std::string id = created["id"], url = created["url"];
  EXPECT_EQ(created["expiresAt"], "2026-06-11T20:26:40.000Z");
  EXPECT_EQ(url.rfind("https://sign.example.com/s/", 0), 0u) << url;
  EXPECT_NE(token_of(created), id);
  EXPECT_GE(token_of(created).size(), 22u);

  const auto reply = call("GET", "/v1/requests/" + id);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.data(), json({{"status", "pending"}}));
  EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
}

TEST_F(HttpTest, ASignedRequestAnswersWithTheSignatureAndCannotBeRevoked) {
  const auto created = create();
  const std::string id = created["id"];
  {
    Store customer_side(dir_);
    ASSERT_EQ(customer_side.sign(token_of(created), {kPng, "王小姐", kT0 + 1500, {"條款一"}}, kT0), SignResult::stored);
  }
  const auto reply = call("GET", "/v1/requests/" + id);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.data(), json({{"status", "signed"},
                                {"signature",
                                 {{"imageDataUrl", "data:image/png;base64,iVBORw0KGgpJSERS"},
                                  {"signerName", "王小姐"},
                                  {"signedAt", "2026-05-28T20:26:41.500Z"},
                                  {"acceptedTerms", {"條款一"}}}}}));
  const auto revoke = call("DELETE", "/v1/requests/" + id);
  EXPECT_EQ(revoke.status, 409);
  EXPECT_EQ(revoke.data()["error"], "already_signed");
}

TEST_F(HttpTest, RevokingAndExpiryChangeTheStatusAndTheSweepRemovesTheRequest) {
  const std::string revoked = create()["id"];
  EXPECT_EQ(call("DELETE", "/v1/requests/" + revoked).status, 200);
  EXPECT_EQ(call("GET", "/v1/requests/" + revoked).data()["status"], "revoked");

  const std::string expiring = create()["id"];
  now_ = kT0 + 14 * kDayMs;
  EXPECT_EQ(call("GET", "/v1/requests/" + expiring).data()["status"], "expired");
  now_ = kT0 + 90 * kDayMs;
  const auto gone = call("GET", "/v1/requests/" + expiring);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.data()["error"], "not_found");
}

TEST_F(HttpTest, RequestsAreVisibleOnlyToTheKeyThatMadeThem) {
  const std::string id = create()["id"];
  for (const auto& method : {"GET", "DELETE"}) {
    const auto reply = call(method, "/v1/requests/" + id, {}, kOtherKey);
    EXPECT_EQ(reply.status, 404) << method;
    EXPECT_EQ(reply.data()["error"], "not_found");
  }
  EXPECT_EQ(call("GET", "/v1/requests/" + id).data()["status"], "pending");
}

TEST_F(HttpTest, KeysThatAreMissingOrNotAdmittedAreUnauthorized) {
  const std::string id = create()["id"];
  const std::pair<std::string, std::string> operations[] = {
      {"POST", "/v1/requests"}, {"GET", "/v1/requests/" + id}, {"DELETE", "/v1/requests/" + id}};
  for (const std::string key : {"", "never-admitted-key-0123456789"}) {
    for (const auto& [method, path] : operations) {
      const auto reply = call(method, path, payload().dump(), key);
      EXPECT_EQ(reply.status, 401) << method << " key=" << key;
      EXPECT_EQ(reply.data()["error"], "unauthorized");
    }
  }
  const auto basic =
      exchange(port_, "GET /v1/requests/" + id + " HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + kKey + "\r\n", {});
  EXPECT_EQ(basic.status, 401);
}

TEST_F(HttpTest, UnknownIdsAndPathsAreNotFound) {
  for (const auto& path : {"/v1/requests/nope", "/v1/requests/a/b", "/v2/requests", "/"}) {
    const auto reply = call("GET", path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.data()["error"], "not_found") << path;
  }
  EXPECT_EQ(call("DELETE", "/v1/requests/nope").data()["error"], "not_found");
}

TEST_F(HttpTest, RefusesBodiesThatAreNotThePayloadAndStoresNothing) {
  auto wrong_total = payload();
  wrong_total["quote"]["total"] = "4410";
  auto no_terms = payload();
  no_terms.erase("terms");
  auto bad_item = payload();
  bad_item["quote"]["items"][0].erase("unitPrice");
  const std::pair<std::string, std::string> cases[] = {
      {"not json at all", "body is not JSON"},
      {"[1,2]", "body must be a JSON object"},
      {wrong_total.dump(), "missing or wrong field: quote.total"},
      {no_terms.dump(), "missing or wrong field: terms"},
      {bad_item.dump(), "missing or wrong field: quote.items[].unitPrice"},
  };
  for (const auto& [body, message] : cases) {
    const auto reply = call("POST", "/v1/requests", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.data(), json({{"error", "invalid_request"}, {"message", message}}));
  }
  Store check(dir_);
  EXPECT_EQ(check.sweep(kT0 + 365 * kDayMs), 0);  // nothing was ever stored
}

TEST_F(HttpTest, RefusesAnOversizedBodyWithoutStoringIt) {
  auto big = payload();
  big["quote"]["notes"] = std::string(kMaxRequestBody, 'x');
  // Announced by its length, or only found out while the chunks arrive.
  for (const std::string framing : {"", "Transfer-Encoding: chunked\r\n"}) {
    const auto reply = call("POST", "/v1/requests", big.dump(), kKey, framing + "Origin: app://localhost\r\n");
    EXPECT_EQ(reply.status, 413) << framing;
    EXPECT_EQ(reply.data()["error"], "too_large");
    EXPECT_EQ(reply.header("access-control-allow-origin"), "app://localhost");
  }
  auto fits = payload();
  fits["quote"]["notes"] = std::string(kMaxRequestBody - 1024, 'x');
  const auto chunked = call("POST", "/v1/requests", fits.dump(), kKey, "Transfer-Encoding: chunked\r\n");
  EXPECT_EQ(chunked.status, 201) << chunked.body;
  Store check(dir_);
  EXPECT_EQ(check.sweep(kT0 + 365 * kDayMs), 1);  // only the one that fitted
}

TEST_F(HttpTest, AnswersCrossOriginRequestsOnlyFromTheProgramsOwnPages) {
  for (const std::string origin :
       {"app://localhost", "http://127.0.0.1:5173", "http://localhost:4173", "http://localhost"}) {
    const auto preflight = call("OPTIONS", "/v1/requests", {}, {},
                                "Origin: " + origin +
                                    "\r\nAccess-Control-Request-Method: POST\r\n"
                                    "Access-Control-Request-Headers: authorization, content-type\r\n");
    EXPECT_EQ(preflight.status, 204) << origin;
    EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
    EXPECT_EQ(preflight.header("access-control-allow-headers"), "authorization, content-type");
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, DELETE");
    const auto created = call("POST", "/v1/requests", payload().dump(), kKey, "Origin: " + origin + "\r\n");
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.header("access-control-allow-origin"), origin);
  }
  for (const std::string origin : {"https://evil.example", "http://127.0.0.1.evil.example", "http://localhost:80x",
                                   "app://localhost.evil", "null"}) {
    const auto preflight = call("OPTIONS", "/v1/requests", {}, {}, "Origin: " + origin + "\r\n");
    EXPECT_EQ(preflight.headers.count("access-control-allow-origin"), 0u) << origin;
    EXPECT_EQ(preflight.headers.count("access-control-allow-headers"), 0u) << origin;
  }
}

class OpenEnrolmentTest : public HttpTest {
 protected:
  void SetUp() override { start(true); }
};

TEST_F(OpenEnrolmentTest, AdmitsANewKeyOnFirstUseButNotAnImplausibleOne) {
  const std::string fresh = "a-fresh-key-made-by-the-settings-page";
  const std::string id = create(fresh)["id"];
  EXPECT_EQ(call("GET", "/v1/requests/" + id, {}, fresh).data()["status"], "pending");
  EXPECT_EQ(call("GET", "/v1/requests/" + id).status, 404);  // still per key
  EXPECT_EQ(call("POST", "/v1/requests", payload().dump(), "short").status, 401);
  Store check(dir_);
  EXPECT_TRUE(check.has_key(hash_key(fresh)));
}

}  // namespace
