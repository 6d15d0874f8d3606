// libsoup's HTTP server around the Api, on the calling thread's default main context.
#pragma once

#include <memory>
#include <string>

#include "api.hpp"

typedef struct _SoupServer SoupServer;

namespace signing {

class Server {
 public:
  // host is a literal address such as 127.0.0.1; port 0 picks a free one.
  Server(Api& api, const std::string& host, unsigned port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  unsigned port() const { return port_; }

 private:
  Api& api_;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
};

}  // namespace signing
