// A service on 127.0.0.1 with its own thread and main context, and plain HTTP/1.1 exchanges
// with it, so that malformed requests can be sent too.
#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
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
#include "png_fixture.hpp"
#include "server.hpp"
#include "store.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace signing;

namespace signing_test {

inline constexpr std::int64_t kT0 = 1'780'000'000'000;  // 2026-05-28T20:26:40Z
inline const std::string kKey = "k7Jd0vQx2mS9pLw4rT6yB1nF8hZ3cE5aGuViXoKqMsN";
// start() admits both keys; this one stands for a second shop, which must neither see the first
// one's requests nor share its call limit.
inline const std::string kOtherKey = "another-shop-key-0123456789abcdef";
inline const std::string kPng = png_picture(60, 20);

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  json data() const { return json::parse(body); }
  // Pass the name in lower case, as exchange() stores it. Empty text means absent or empty; look
  // in headers to tell the two apart.
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

inline std::string lower(std::string text) {
  // tolower is undefined for most negative values, hence the cast through unsigned char.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A plain HTTP/1.1 exchange with Connection: close, so that malformed bodies can be sent too.
inline Reply exchange(unsigned port, const std::string& head, const std::string& body) {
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
  // Connection: close makes the server end the stream after its reply, so the reading loop below
  // can run until recv returns 0. The head passed in must end with CRLF.
  std::string out = head + "Connection: close\r\n";
  if (chunked) {
    char size[32];
    // A chunk is led by its size in hex: 1000 bytes are written as 3e8. Size 0 marks the end, so a
    // chunked body must not be empty.
    std::snprintf(size, sizeof size, "%zx", body.size());
    out += "\r\n" + std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  } else {
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // A refused oversized body may close the socket before all of it is sent.
  for (std::size_t sent = 0; sent < out.size();) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error return; SIGPIPE would end the
    // test process.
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
  // "HTTP/1.1 " is 9 characters, so the three after it are the status.
  reply.status = std::stoi(in.substr(9, 3));
  for (std::size_t line = in.find("\r\n") + 2; line < end;) {
    const auto next = in.find("\r\n", line);
    const auto colon = in.find(':', line);
    // colon + 2 skips the colon and exactly one space; a repeated header keeps its last value.
    reply.headers[lower(in.substr(line, colon - line))] = in.substr(colon + 2, next - colon - 2);
    line = next + 2;
  }
  // The body is taken as it arrived; a chunked reply would not be decoded.
  reply.body = in.substr(end + 4);
  return reply;
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing zero byte: 3 bytes need room for 5 characters, of which
  // 4 stay.
  out.resize(out.size() - 1);
  return out;
}

// The figures agree: 12 x 350 is 4200, 500 basis points of that are 210, and together they make
// 4410. Tests look for these values in the pages, so a change here reaches them too.
inline json payload() {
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
      // The inner scope closes this Store before the service thread opens the same directory.
      Store setup(dir_);
      setup.add_key(hash_key(kKey), kT0);
      setup.add_key(hash_key(kOtherKey), kT0);
    }
    // ready lives in this frame and the thread refers to it, so start() has to wait for the port
    // before it returns. An exception in the thread would end the whole process, as nothing
    // catches it there.
    std::promise<unsigned> ready;
    auto port = ready.get_future();
    thread_ = std::thread([this, open_enrolment, &ready] {
      GMainContext* context = g_main_context_new();
      // Sources attached to the thread's default context from here on are run by loop_. The inner
      // scope destroys the server before the context is popped and released.
      g_main_context_push_thread_default(context);
      {
        Store store(dir_);
        Api api(store, {"https://sign.example.com/", open_enrolment}, [this] { return now_.load(); });
        Server server(api, "127.0.0.1", 0);
        loop_ = g_main_loop_new(context, FALSE);
        // loop_ is set before the promise is, so once port.get() returns the test thread sees it
        // too. Port 0 above lets the system choose a free port, which is why it has to be reported
        // back.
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
    // The quit runs as a callback inside the loop. Called directly from here, it could come before
    // g_main_loop_run() and be lost, and join() would then wait forever.
    g_main_context_invoke(
        g_main_loop_get_context(loop_),
        +[](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The join comes first, so that the Store is closed before its directory is deleted.
    thread_.join();
    fs::remove_all(dir_);
  }

  // extra holds whole header lines, each ending in CRLF. An empty key sends no Authorization
  // header.
  Reply call(const std::string& method, const std::string& path, const std::string& body = {},
             const std::string& key = kKey, const std::string& extra = {}) {
    std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!key.empty()) head += "Authorization: Bearer " + key + "\r\n";
    if (!body.empty()) head += "Content-Type: application/json\r\n";
    return exchange(port_, head, body);
  }
  json create(const std::string& key = kKey) {
    const auto reply = call("POST", "/v1/requests", payload().dump(), key);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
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
  // Atomic because the service thread reads it while a test changes it. It moves only when a test
  // sets it; until then a key has 20 calls before it gets 429.
  std::atomic<std::int64_t> now_{kT0};
};

}  // namespace signing_test
