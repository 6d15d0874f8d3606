#include "store.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "png_fixture.hpp"

namespace fs = std::filesystem;
using namespace signing;
using namespace signing_test;

namespace {

const std::string kPng = png_picture(60, 20);
constexpr std::int64_t kT0 = 1'780'000'000'000;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("signing-store-" + random_text(6));
    store_ = std::make_unique<Store>(dir_);
  }
  void TearDown() override {
    store_.reset();
    fs::remove_all(dir_);
  }
  Signature signature(std::int64_t at) { return {kPng, "王小姐", at, {"條款一", "條款二"}}; }

  fs::path dir_;
  std::unique_ptr<Store> store_;
  const std::string key_ = hash_key("key-of-the-first-shop");
  const std::string other_ = hash_key("key-of-another-shop");
};

TEST(StoreHelpers, HashesKeysStablyAndRandomTextIsLongAndFresh) {
  EXPECT_EQ(hash_key("abc"), hash_key("abc"));
  EXPECT_NE(hash_key("abc"), hash_key("abd"));
  EXPECT_EQ(hash_key("abc").size(), 64u);
  const auto a = random_text(16), b = random_text(16);
  EXPECT_EQ(a.size(), 22u);  // 128 bits in unpadded base64url
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
}

TEST_F(StoreTest, KeepsOnlyTheHashOfAdmittedKeys) {
  EXPECT_FALSE(store_->has_key(key_));
  store_->add_key(key_, kT0);
  store_->add_key(key_, kT0 + 1);  // admitting twice is harmless
  EXPECT_TRUE(store_->has_key(key_));
  EXPECT_FALSE(store_->has_key(other_));
}

TEST_F(StoreTest, ARequestIsPendingUntilItsFourteenDaysAreOverAndSeenOnlyByItsKey) {
  const auto created = store_->create_request(key_, R"({"a":1})", kT0);
  EXPECT_NE(created.id, created.token);
  EXPECT_EQ(created.expires_at, kT0 + 14 * kDayMs);

  const auto state = store_->find(created.id, key_, kT0 + 1);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, "pending");
  EXPECT_EQ(state->payload, R"({"a":1})");
  EXPECT_FALSE(store_->find(created.id, other_, kT0 + 1));
  EXPECT_FALSE(store_->find(created.token, key_, kT0 + 1));
  EXPECT_EQ(store_->find(created.id, key_, created.expires_at - 1)->status, "pending");
  EXPECT_EQ(store_->find(created.id, key_, created.expires_at)->status, "expired");
}

TEST_F(StoreTest, SigningStoresTheSignatureOnceAndOnlyWhilePending) {
  const auto created = store_->create_request(key_, "{}", kT0);
  EXPECT_EQ(store_->sign("no-such-token", signature(kT0), kT0), SignResult::not_found);
  EXPECT_EQ(store_->sign(created.token, signature(kT0 + 5), kT0 + 5), SignResult::stored);
  EXPECT_EQ(store_->sign(created.token, signature(kT0 + 6), kT0 + 6), SignResult::not_pending);

  const auto state = store_->find(created.id, key_, kT0 + 10);
  ASSERT_TRUE(state && state->signature);
  EXPECT_EQ(state->status, "signed");
  EXPECT_EQ(state->signature->png, kPng);
  EXPECT_EQ(state->signature->signer_name, "王小姐");
  EXPECT_EQ(state->signature->signed_at, kT0 + 5);
  EXPECT_EQ(state->signature->accepted_terms, (std::vector<std::string>{"條款一", "條款二"}));
  // Signed stays signed past the link's lifetime, and cannot be revoked.
  EXPECT_EQ(store_->find(created.id, key_, kT0 + 20 * kDayMs)->status, "signed");
  EXPECT_EQ(store_->revoke(created.id, key_, kT0 + 11), RevokeResult::already_signed);
}

TEST_F(StoreTest, RefusesASignatureThatIsNotASmallPng) {
  const auto created = store_->create_request(key_, "{}", kT0);
  const std::string heavy = png_picture(520, 520, true);
  ASSERT_GT(heavy.size(), kMaxSignatureBytes);
  for (const auto& [what, png] : {std::pair<const char*, std::string>{"a GIF", "GIF89a...."},
                                  {"only a PNG's magic", kPng.substr(0, 8) + "pixels"},
                                  {"cut short", kPng.substr(0, kPng.size() - 20)},
                                  {"too many pixels", png_picture(4097, 1)},
                                  {"more than 1 MB", heavy}}) {
    auto bad = signature(kT0);
    bad.png = png;
    EXPECT_THROW(store_->sign(created.token, bad, kT0), std::invalid_argument) << what;
  }
  EXPECT_EQ(store_->find(created.id, key_, kT0)->status, "pending");
}

TEST_F(StoreTest, ExpiredOrRevokedLinksAcceptNoSignature) {
  const auto expired = store_->create_request(key_, "{}", kT0);
  EXPECT_EQ(store_->sign(expired.token, signature(kT0), expired.expires_at), SignResult::not_pending);
  const auto revoked = store_->create_request(key_, "{}", kT0);
  EXPECT_EQ(store_->revoke(revoked.id, other_, kT0), RevokeResult::not_found);
  EXPECT_EQ(store_->revoke(revoked.id, key_, kT0), RevokeResult::revoked);
  EXPECT_EQ(store_->sign(revoked.token, signature(kT0), kT0), SignResult::not_pending);
  EXPECT_EQ(store_->find(revoked.id, key_, kT0)->status, "revoked");
}

TEST_F(StoreTest, RequestsAndSignaturesAreGoneNinetyDaysAfterCreation) {
  const auto old = store_->create_request(key_, "{}", kT0);
  ASSERT_EQ(store_->sign(old.token, signature(kT0), kT0), SignResult::stored);
  const auto recent = store_->create_request(key_, "{}", kT0 + kDayMs);
  const auto deadline = kT0 + 90 * kDayMs;

  // Hidden at once, before any sweep ran; the sweep then deletes only the old one.
  EXPECT_TRUE(store_->find(old.id, key_, deadline - 1));
  EXPECT_FALSE(store_->find(old.id, key_, deadline));
  EXPECT_EQ(store_->sweep(deadline), 1);
  EXPECT_EQ(store_->sweep(deadline), 0);
  EXPECT_FALSE(store_->find_by_token(old.token, kT0));
  EXPECT_TRUE(store_->find(recent.id, key_, deadline));
}

TEST_F(StoreTest, WhatWasAcknowledgedSurvivesReopening) {
  store_->add_key(key_, kT0);
  const auto created = store_->create_request(key_, "{}", kT0);
  ASSERT_EQ(store_->sign(created.token, signature(kT0), kT0), SignResult::stored);
  store_.reset();
  store_ = std::make_unique<Store>(dir_);
  EXPECT_TRUE(store_->has_key(key_));
  EXPECT_EQ(store_->find(created.id, key_, kT0)->signature->png, kPng);
}

}  // namespace
