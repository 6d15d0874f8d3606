// The token bucket on its own clock: bursts, refills, and forgetting callers gone quiet.
#include "rate_limit.hpp"

#include <gtest/gtest.h>

using signing::RateLimit;

namespace {

int allowed(RateLimit& limit, const std::string& caller, std::int64_t at, int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) n += limit.allow(caller, at) ? 1 : 0;
  return n;
}

TEST(RateLimitTest, ABurstThenTheRefillRateAndCallersApart) {
  RateLimit limit(10, 20);
  EXPECT_EQ(allowed(limit, "a", 0, 25), 20);
  EXPECT_EQ(allowed(limit, "b", 0, 5), 5);       // another caller has its own bucket
  EXPECT_EQ(allowed(limit, "a", 500, 10), 5);    // half a second: five more
  EXPECT_EQ(allowed(limit, "a", 60'500, 30), 20);  // never more than the burst
  EXPECT_EQ(allowed(limit, "a", 60'400, 1), 0);  // a clock stepping back refills nothing
}

TEST(RateLimitTest, ForgetsCallersWhoseBucketsHaveFilledAgain) {
  RateLimit limit(10, 20);
  for (int i = 0; i < 1000; ++i) limit.allow("caller-" + std::to_string(i), 0);
  EXPECT_EQ(limit.tracked(), 1000u);
  EXPECT_EQ(allowed(limit, "busy", 59'900, 25), 20);
  // A minute on, only the bucket that is still short is kept, with what it had left.
  EXPECT_EQ(allowed(limit, "busy", 60'000, 5), 1);
  EXPECT_EQ(limit.tracked(), 1u);
}

}  // namespace
