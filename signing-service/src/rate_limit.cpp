#include "rate_limit.hpp"

#include <algorithm>

namespace signing {

bool RateLimit::allow(const std::string& caller, std::int64_t now_ms) {
  // Buckets that have filled up again say nothing a new one would not: drop them now and then,
  // so the table stays as small as the set of callers of the last minute.
  if (now_ms - last_cleanup_ >= 60'000) forget_full(now_ms);
  auto [it, fresh] = buckets_.try_emplace(caller, Bucket{burst_, now_ms});
  Bucket& bucket = it->second;
  if (!fresh) {
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, now_ms - bucket.at)) / 1000.0;
    bucket.tokens = std::min(burst_, bucket.tokens + elapsed * per_second_);
    bucket.at = now_ms;
  }
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

void RateLimit::forget_full(std::int64_t now_ms) {
  last_cleanup_ = now_ms;
  std::erase_if(buckets_, [&](const auto& entry) {
    const auto& [caller, bucket] = entry;
    return bucket.tokens + static_cast<double>(now_ms - bucket.at) / 1000.0 * per_second_ >= burst_;
  });
}

}  // namespace signing
