// The service's one SQLite file: admitted keys (hashes only), signing requests and signatures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace signing {

inline constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
inline constexpr std::int64_t kLinkLifetimeMs = 14 * kDayMs;
inline constexpr std::int64_t kRetentionMs = 90 * kDayMs;
inline constexpr std::size_t kMaxSignatureBytes = 1024 * 1024;

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Signature {
  std::string png;
  std::string signer_name;
  std::int64_t signed_at = 0;
  std::vector<std::string> accepted_terms;
};

struct CreatedRequest {
  std::string id;
  std::string token;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
};

struct RequestState {
  std::string id;
  std::string status;  // pending, signed, expired, revoked, replaced
  std::string payload;
  std::optional<Signature> signature;
  // When the shop reported the quote signed in person; set exactly when the status is replaced.
  std::optional<std::int64_t> signed_in_person_at = std::nullopt;
};

enum class RevokeResult { revoked, not_found, already_signed };
enum class ReplaceResult { replaced, not_found, already_signed };
enum class SignResult { stored, not_found, not_pending };

// Hex of a 32-byte BLAKE2b hash: keys are 256 random bits, so no salt or slow hash is needed.
std::string hash_key(const std::string& key);
std::string random_text(std::size_t bytes);

class Store {
 public:
  explicit Store(const std::filesystem::path& dir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool has_key(const std::string& key_hash);
  void add_key(const std::string& key_hash, std::int64_t now);

  CreatedRequest create_request(const std::string& key_hash, const std::string& payload, std::int64_t now);
  // Only the key that made a request sees it.
  std::optional<RequestState> find(const std::string& id, const std::string& key_hash, std::int64_t now);
  RevokeResult revoke(const std::string& id, const std::string& key_hash, std::int64_t now);
  // Closes the link because the quote was signed in person; a second report keeps the first date.
  ReplaceResult replace(const std::string& id, const std::string& key_hash, std::int64_t signed_at, std::int64_t now);

  // The customer's side: the link's token, never the id.
  std::optional<RequestState> find_by_token(const std::string& token, std::int64_t now);
  SignResult sign(const std::string& token, const Signature& signature, std::int64_t now);

  // Deletes every request (and its signature) created 90 days or more before now.
  int sweep(std::int64_t now);

 private:
  std::optional<RequestState> load(const char* where, const std::string& a, const std::string* b, std::int64_t now);
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
};

}  // namespace signing
