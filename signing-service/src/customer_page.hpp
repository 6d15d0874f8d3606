// The pages a customer sees at the link: rendered here so that the quote and every refusal
// read without script; only the signature pad and sending it need sign.js.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store.hpp"

namespace signing {

struct Page {
  int status = 200;
  std::string html;
};

// What the link shows for a request in any state, or for no request at all.
Page customer_page(const std::optional<RequestState>& state);

// "2026/12/15 14:03" on Taiwan's clock (UTC+8 all year), however the server is set.
std::string taiwan_time(std::int64_t ms);

std::string html_escape(std::string_view text);

struct Asset {
  std::string_view content_type;
  std::string_view body;
};
// The page's own stylesheet and script, by path ("/assets/sign.css"); none for any other path.
std::optional<Asset> page_asset(std::string_view path);

}  // namespace signing
