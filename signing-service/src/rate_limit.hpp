// A token bucket per caller (a key's hash, a link's token): a shop clicks a few times a
// minute, so anything faster than a few requests a second is a script gone wrong.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace signing {

class RateLimit {
 public:
  RateLimit(double per_second, double burst) : per_second_(per_second), burst_(burst) {}
  // Takes one request's worth from the caller's bucket; false when it is empty.
  bool allow(const std::string& caller, std::int64_t now_ms);
  std::size_t tracked() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens;
    std::int64_t at;
  };
  void forget_full(std::int64_t now_ms);
  double per_second_;
  double burst_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::int64_t last_cleanup_ = 0;
};

}  // namespace signing
