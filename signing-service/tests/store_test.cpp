/*
 * Drives a Store on a real folder through the life of a signing request: pending, then signed,
 * revoked, replaced by a signature on paper or expired, and finally deleted. The shop's side
 * reaches a request by its id together with a key hash, the signer's side by a separate token.
 * Time is an argument of the calls that depend on it, so the tests step over days without waiting
 * and can hit a deadline to the millisecond. The fixture gives each of its tests an empty store,
 * while the upgrade test first writes an old database by hand and then opens a Store on it.
 */
#include "store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "png_fixture.hpp"

namespace fs = std::filesystem;
using namespace signing;
using namespace signing_test;

namespace {

// Built once before main. It has to be a whole, valid PNG, because sign throws on other pictures
// and the tests of request states would never reach their result.
const std::string kPng = png_picture(60, 20);
constexpr std::int64_t kT0 = 1'780'000'000'000;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps runs side by side out of each other's folder. Nothing creates the
    // folder here, so Store must accept a path that does not exist yet.
    dir_ = fs::temp_directory_path() / ("signing-store-" + random_text(6));
    store_ = std::make_unique<Store>(dir_);
  }
  void TearDown() override {
    // The store goes first, so that its database is closed before the files under it are removed.
    store_.reset();
    fs::remove_all(dir_);
  }
  // The time given here is the one kept with the signature; sign takes the current time
  // separately, and that one decides whether the link is still open.
  Signature signature(std::int64_t at) { return {kPng, "王小姐", at, {"條款一", "條款二"}}; }

  fs::path dir_;
  std::unique_ptr<Store> store_;
  // The store is handed hashes, not the keys themselves. key_ owns the requests in these tests,
  // and other_ plays a shop that must not reach them.
  const std::string key_ = hash_key("key-of-the-first-shop");
  const std::string other_ = hash_key("key-of-another-shop");
};

TEST(StoreHelpers, HashesKeysStablyAndRandomTextIsLongAndFresh) {
  EXPECT_EQ(hash_key("abc"), hash_key("abc"));
  EXPECT_NE(hash_key("abc"), hash_key("abd"));
  EXPECT_EQ(hash_key("abc").size(), 64u);
  const auto a = random_text(16), b = random_text(16);
  // 128 bits at 6 bits a character make 21.3, rounded up to 22.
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
  // key_ was not admitted with add_key here: creating a request does not depend on has_key.
  const auto created = store_->create_request(key_, R"({"a":1})", kT0);
  EXPECT_NE(created.id, created.token);
  EXPECT_EQ(created.expires_at, kT0 + 14 * kDayMs);

  const auto state = store_->find(created.id, key_, kT0 + 1);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, "pending");
  EXPECT_EQ(state->payload, R"({"a":1})");
  // Another shop's request looks just like one that does not exist, and the signer's token does
  // not work in place of the id.
  EXPECT_FALSE(store_->find(created.id, other_, kT0 + 1));
  EXPECT_FALSE(store_->find(created.token, key_, kT0 + 1));
  EXPECT_EQ(store_->find(created.id, key_, created.expires_at - 1)->status, "pending");
  // The last pending moment is expires_at - 1. No call marks the request as expired in between;
  // the status follows from the time passed to find.
  EXPECT_EQ(store_->find(created.id, key_, created.expires_at)->status, "expired");
}

TEST_F(StoreTest, SigningStoresTheSignatureOnceAndOnlyWhilePending) {
  const auto created = store_->create_request(key_, "{}", kT0);
  EXPECT_EQ(store_->sign("no-such-token", signature(kT0), kT0), SignResult::not_found);
  EXPECT_EQ(store_->sign(created.token, signature(kT0 + 5), kT0 + 5), SignResult::stored);
  // A known token that is used up differs from an unknown one, and the second signature is
  // dropped: signed_at below is still kT0 + 5, not kT0 + 6.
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
  // Noise keeps 520 × 520 × 4 = 1081600 bytes from compressing, while 270400 pixels stay far below
  // the pixel limit, so only the file's weight can refuse it. The assertion after it guards that
  // premise.
  const std::string heavy = png_picture(520, 520, true);
  ASSERT_GT(heavy.size(), kMaxSignatureBytes);
  // One entry has to spell out the pair type, since bare braces give the compiler nothing to
  // deduce it from.
  for (const auto& [what, png] : {std::pair<const char*, std::string>{"a GIF", "GIF89a...."},
                                  {"only a PNG's magic", kPng.substr(0, 8) + "pixels"},
                                  {"cut short", kPng.substr(0, kPng.size() - 20)},
                                  {"too many pixels", png_picture(4097, 1)},
                                  {"more than 1 MB", heavy}}) {
    auto bad = signature(kT0);
    bad.png = png;
    EXPECT_THROW(store_->sign(created.token, bad, kT0), std::invalid_argument) << what;
  }
  // A refused picture must not use up the link: after five throws the customer can still sign.
  EXPECT_EQ(store_->find(created.id, key_, kT0)->status, "pending");
}

TEST_F(StoreTest, ExpiredOrRevokedLinksAcceptNoSignature) {
  const auto expired = store_->create_request(key_, "{}", kT0);
  // Signing closes at the same millisecond at which find starts to say expired.
  EXPECT_EQ(store_->sign(expired.token, signature(kT0), expired.expires_at), SignResult::not_pending);
  const auto revoked = store_->create_request(key_, "{}", kT0);
  // The wrong key changes nothing, as the owner's revoke on the next line still finds the request
  // open.
  EXPECT_EQ(store_->revoke(revoked.id, other_, kT0), RevokeResult::not_found);
  EXPECT_EQ(store_->revoke(revoked.id, key_, kT0), RevokeResult::revoked);
  EXPECT_EQ(store_->sign(revoked.token, signature(kT0), kT0), SignResult::not_pending);
  EXPECT_EQ(store_->find(revoked.id, key_, kT0)->status, "revoked");
}

TEST_F(StoreTest, SigningInPersonClosesTheLinkForGoodButNeverOverAnOnlineSignature) {
  const auto open = store_->create_request(key_, "{}", kT0);
  EXPECT_EQ(store_->replace(open.id, other_, kT0 + 5, kT0 + 10), ReplaceResult::not_found);
  EXPECT_EQ(store_->replace("no-such-id", key_, kT0 + 5, kT0 + 10), ReplaceResult::not_found);
  EXPECT_EQ(store_->replace(open.id, key_, kT0 + 5, kT0 + 10), ReplaceResult::replaced);
  // Reporting again succeeds, so a shop may repeat the call, but the date kept is the first, kT0 +
  // 5, not kT0 + 7.
  EXPECT_EQ(store_->replace(open.id, key_, kT0 + 7, kT0 + 11), ReplaceResult::replaced);
  EXPECT_EQ(store_->sign(open.token, signature(kT0 + 12), kT0 + 12), SignResult::not_pending);
  // Twenty days is past the link's fourteen, yet the status stays replaced and does not turn into
  // expired.
  const auto state = store_->find_by_token(open.token, kT0 + 20 * kDayMs);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, "replaced");
  EXPECT_EQ(state->signed_in_person_at, kT0 + 5);  // the first report's date
  EXPECT_FALSE(state->signature);

  const auto signed_online = store_->create_request(key_, "{}", kT0);
  ASSERT_EQ(store_->sign(signed_online.token, signature(kT0 + 1), kT0 + 1), SignResult::stored);
  EXPECT_EQ(store_->replace(signed_online.id, key_, kT0 + 5, kT0 + 5), ReplaceResult::already_signed);
  EXPECT_EQ(store_->find(signed_online.id, key_, kT0 + 6)->status, "signed");

  // The record of it goes with the request.
  EXPECT_EQ(store_->sweep(kT0 + 90 * kDayMs), 2);
}

// A data folder written by the first version: its tables as they were, one request of each kind.
TEST(StoreUpgrade, AFileOfTheFirstVersionKeepsItsRequestsAndTakesSigningInPerson) {
  const auto dir = fs::temp_directory_path() / ("signing-upgrade-" + random_text(6));
  // sqlite3_open creates a missing file but not a missing folder.
  fs::create_directories(dir);
  const std::string key = hash_key("key-of-the-first-shop");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "signing.sqlite3").c_str(), &db), SQLITE_OK);
    // The CHECK admits no status 'replaced', so this table cannot hold one as it stands. The
    // stored picture is only four bytes, not a whole PNG: opening the file must carry old
    // signatures over without checking them as sign does.
    const std::string sql =
        R"(
      PRAGMA user_version = 1;
      CREATE TABLE keys (hash TEXT PRIMARY KEY, created_at INTEGER NOT NULL);
      CREATE TABLE requests (
        id TEXT PRIMARY KEY, token TEXT NOT NULL UNIQUE, key_hash TEXT NOT NULL, payload TEXT NOT NULL,
        status TEXT NOT NULL CHECK (status IN ('pending', 'signed', 'revoked')),
        created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
      CREATE INDEX requests_created ON requests(created_at);
      CREATE TABLE signatures (
        request_id TEXT PRIMARY KEY REFERENCES requests(id) ON DELETE CASCADE, png BLOB NOT NULL,
        signer_name TEXT NOT NULL, signed_at INTEGER NOT NULL, accepted_terms TEXT NOT NULL);
      INSERT INTO requests VALUES ('open', 'open-token', ')" +
        key + R"(', '{}', 'pending', )" + std::to_string(kT0) + ", " + std::to_string(kT0 + 14 * kDayMs) + R"();
      INSERT INTO requests VALUES ('done', 'done-token', ')" +
        key + R"(', '{}', 'signed', )" + std::to_string(kT0) + ", " + std::to_string(kT0 + 14 * kDayMs) + R"();
      INSERT INTO signatures VALUES ('done', x'89504e47', '王小姐', )" +
        std::to_string(kT0 + 1) +
        R"(, '["條款一"]');
    )";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  {
    // This store closes at the end of the block, so the one opened after it reads from disk, and
    // meets a file that has already been upgraded.
    Store store(dir);
    EXPECT_EQ(store.find("open", key, kT0 + 1)->status, "pending");
    const auto done = store.find("done", key, kT0 + 1);
    ASSERT_TRUE(done && done->signature);
    EXPECT_EQ(done->signature->signer_name, "王小姐");
    EXPECT_EQ(store.replace("done", key, kT0 + 2, kT0 + 2), ReplaceResult::already_signed);
    EXPECT_EQ(store.replace("open", key, kT0 + 2, kT0 + 2), ReplaceResult::replaced);
  }
  Store reopened(dir);
  EXPECT_EQ(reopened.find("open", key, kT0 + 3)->status, "replaced");
  // The picture is valid, so the refusal comes from the request's state and not from the PNG
  // check.
  EXPECT_EQ(reopened.sign("open-token", {kPng, "別人", kT0 + 3, {}}, kT0 + 3), SignResult::not_pending);
  fs::remove_all(dir);
}

TEST_F(StoreTest, RequestsAndSignaturesAreGoneNinetyDaysAfterCreation) {
  const auto old = store_->create_request(key_, "{}", kT0);
  ASSERT_EQ(store_->sign(old.token, signature(kT0), kT0), SignResult::stored);
  const auto recent = store_->create_request(key_, "{}", kT0 + kDayMs);
  // Counted from creation, not from signing; the recent request, made a day later, has its own
  // deadline a day after this one.
  const auto deadline = kT0 + 90 * kDayMs;

  // Hidden at once, before any sweep ran; the sweep then deletes only the old one.
  EXPECT_TRUE(store_->find(old.id, key_, deadline - 1));
  EXPECT_FALSE(store_->find(old.id, key_, deadline));
  EXPECT_EQ(store_->sweep(deadline), 1);
  EXPECT_EQ(store_->sweep(deadline), 0);
  // Asked with the time kT0, at which the request would still be visible, so an empty answer shows
  // that the row is deleted and not merely hidden.
  EXPECT_FALSE(store_->find_by_token(old.token, kT0));
  EXPECT_TRUE(store_->find(recent.id, key_, deadline));
}

TEST_F(StoreTest, WhatWasAcknowledgedSurvivesReopening) {
  store_->add_key(key_, kT0);
  const auto created = store_->create_request(key_, "{}", kT0);
  ASSERT_EQ(store_->sign(created.token, signature(kT0), kT0), SignResult::stored);
  // Reset first: the assignment alone would build the second store while the first still had the
  // database open.
  store_.reset();
  store_ = std::make_unique<Store>(dir_);
  EXPECT_TRUE(store_->has_key(key_));
  EXPECT_EQ(store_->find(created.id, key_, kT0)->signature->png, kPng);
}

}  // namespace
