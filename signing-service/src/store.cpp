/*
 * Keeps admitted key hashes, signing requests and signatures in one SQLite database and decides
 * which state a request is in. Lookups by shop and by customer both go through load, which
 * combines the stored row, the clock and two side tables into one status. revoke, replace and sign
 * open a transaction, read that status, refuse if it does not allow the change, and only then
 * write. Statement and Transaction clean up in their destructors, which the early returns in these
 * methods rely on.
 */
#include "store.hpp"

#include <sodium.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "png_check.hpp"

namespace signing {
namespace {

void ensure_sodium() {
  // sodium_init may be called repeatedly and returns 1 once the library is ready; only a negative
  // result is a failure.
  if (sodium_init() < 0) throw StoreError("libsodium failed to start");
}

// A prepared statement that finalizes itself, so an early return or throw leaks nothing.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A throw here skips the destructor, but SQLite leaves the statement null when preparing
    // fails, so nothing is left to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the dumped terms in sign
    // may die before step runs. Parameters count from 1, while result columns count from 0.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind_blob(int i, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  // True means a row is ready to read, false that the statement has finished. Anything else, such
  // as a lock held too long or a broken constraint, throws.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
  }
  std::string text(int i) {
    // The pointer is fetched before the size, the order SQLite asks for so that the two agree.
    // NULL reads as empty text; use is_null where the difference matters.
    const auto* data = sqlite3_column_blob(stmt_, i);
    const int size = sqlite3_column_bytes(stmt_, i);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
  }
  std::int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
  bool is_null(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  int changes() { return sqlite3_changes(db_); }

 private:
  [[noreturn]] void fail() { throw StoreError(sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back unless committed, so a failed step leaves the old state.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so no other connection can change a request
  // between the check of its status and the update.
  explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored because a destructor must not throw.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    // If COMMIT fails, run throws before done_ is set, and the destructor still rolls back.
    run("COMMIT");
    done_ = true;
  }

 private:
  void run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw StoreError(sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace

std::string hash_key(const std::string& key) {
  ensure_sodium();
  // The hash uses no key or salt, so the same input always gives the same text and has_key can
  // look it up by equality. The 32 bytes become 64 hex digits, plus a terminator.
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  char hex[sizeof out * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

std::string random_text(std::size_t bytes) {
  ensure_sodium();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length macro counts the terminating zero: 16 bytes need 23 characters here, and the resize
  // below cuts the text to 22. The URL-safe alphabet lets a token stand in a path unescaped.
  std::string out(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), variant);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

Store::Store(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto file = (dir / "signing.sqlite3").string();
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. It
    // is null only when memory ran out.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + file + ": " + message);
  }
  // Waits up to five seconds for another process's lock, as when add-key runs beside the service.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  // FULL: an acknowledged signature survives a power cut, not only a crash of the process.
  exec("PRAGMA synchronous=FULL");
  // SQLite leaves foreign keys off for each new connection unless told otherwise. Without this,
  // sweep would leave signatures behind when their requests go.
  exec("PRAGMA foreign_keys=ON");
  // user_version marks the schema, so that a later version knows what it is upgrading.
  exec(R"(
    PRAGMA user_version = 2;
    CREATE TABLE IF NOT EXISTS keys (
      hash TEXT PRIMARY KEY,
      created_at INTEGER NOT NULL
    );
    CREATE TABLE IF NOT EXISTS requests (
      id TEXT PRIMARY KEY,
      token TEXT NOT NULL UNIQUE,
      key_hash TEXT NOT NULL,
      payload TEXT NOT NULL,
      status TEXT NOT NULL CHECK (status IN ('pending', 'signed', 'revoked')),
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS requests_created ON requests(created_at);
    CREATE TABLE IF NOT EXISTS signatures (
      request_id TEXT PRIMARY KEY REFERENCES requests(id) ON DELETE CASCADE,
      png BLOB NOT NULL,
      signer_name TEXT NOT NULL,
      signed_at INTEGER NOT NULL,
      accepted_terms TEXT NOT NULL
    );
    -- Version 2. A table of its own, because the CHECK on requests.status cannot be widened in
    -- place; the request itself is marked revoked, so a service of version 1 also refuses it.
    CREATE TABLE IF NOT EXISTS in_person_signings (
      request_id TEXT PRIMARY KEY REFERENCES requests(id) ON DELETE CASCADE,
      signed_at INTEGER NOT NULL
    );
  )");
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed and thrown.
    const std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError(text);
  }
}

bool Store::has_key(const std::string& key_hash) {
  Statement s(db_, "SELECT 1 FROM keys WHERE hash = ?");
  return s.bind(1, key_hash).step();
}

void Store::add_key(const std::string& key_hash, std::int64_t now) {
  // A key already present keeps its first created_at.
  Statement s(db_, "INSERT OR IGNORE INTO keys (hash, created_at) VALUES (?, ?)");
  s.bind(1, key_hash).bind(2, now).step();
}

CreatedRequest Store::create_request(const std::string& key_hash, const std::string& payload, std::int64_t now) {
  // 128 bits each; the id names the request to the shop, the token opens it to the customer.
  CreatedRequest created{random_text(16), random_text(16), now, now + kLinkLifetimeMs};
  // Should a random id or token ever repeat, the table's constraints make step throw, so an
  // existing request is never overwritten.
  Statement s(db_,
              "INSERT INTO requests (id, token, key_hash, payload, status, created_at, expires_at)"
              " VALUES (?, ?, ?, ?, 'pending', ?, ?)");
  s.bind(1, created.id)
      .bind(2, created.token)
      .bind(3, key_hash)
      .bind(4, payload)
      .bind(5, created.created_at)
      .bind(6, created.expires_at)
      .step();
  return created;
}

std::optional<RequestState> Store::load(const char* where, const std::string& a, const std::string* b,
                                        std::int64_t now) {
  // The where text is joined into the SQL, so it must be a fixed fragment from this file; values
  // are only ever bound. The left joins keep a request that has no signature of either kind.
  const std::string sql = std::string(
                              "SELECT r.id, r.status, r.payload, r.expires_at, s.png, s.signer_name, "
                              "s.signed_at, s.accepted_terms, s.request_id, p.signed_at FROM requests r "
                              "LEFT JOIN signatures s ON s.request_id = r.id "
                              "LEFT JOIN in_person_signings p ON p.request_id = r.id WHERE ") +
                          where + " AND r.created_at > ?";
  Statement s(db_, sql.c_str());
  // Counting the positions puts the retention bound at 2 or 3, depending on whether b is given.
  int i = 1;
  s.bind(i++, a);
  if (b) s.bind(i++, *b);
  // Past the retention time a request is gone even before the sweep has run.
  s.bind(i, now - kRetentionMs);
  if (!s.step()) return std::nullopt;
  RequestState state{s.text(0), s.text(1), s.text(2), std::nullopt};
  // Expiry is worked out on reading and never stored. At exactly expires_at the link has already
  // expired, while signed and revoked requests keep their status.
  if (state.status == "pending" && s.integer(3) <= now) state.status = "expired";
  // The row itself says "revoked" after replace, so this entry must override it for the customer
  // to be told of the signing in person.
  if (!s.is_null(9)) {
    state.status = "replaced";
    state.signed_in_person_at = s.integer(9);
  }
  // The joined request_id shows whether a signature row exists, since a missing one reads as empty
  // text.
  if (state.status == "signed" && !s.text(8).empty()) {
    Signature sig{s.text(4), s.text(5), s.integer(6), {}};
    for (const auto& term : nlohmann::json::parse(s.text(7))) sig.accepted_terms.push_back(term.get<std::string>());
    state.signature = std::move(sig);
  }
  return state;
}

std::optional<RequestState> Store::find(const std::string& id, const std::string& key_hash, std::int64_t now) {
  return load("r.id = ? AND r.key_hash = ?", id, &key_hash, now);
}

std::optional<RequestState> Store::find_by_token(const std::string& token, std::int64_t now) {
  return load("r.token = ?", token, nullptr, now);
}

RevokeResult Store::revoke(const std::string& id, const std::string& key_hash, std::int64_t now) {
  Transaction tx(db_);
  const auto state = find(id, key_hash, now);
  if (!state) return RevokeResult::not_found;
  if (state->status == "signed") return RevokeResult::already_signed;
  // Revoking an expired or already revoked request succeeds as well. A replaced one still reads as
  // replaced, because its in-person row stays.
  Statement s(db_, "UPDATE requests SET status = 'revoked' WHERE id = ?");
  s.bind(1, id).step();
  tx.commit();
  return RevokeResult::revoked;
}

ReplaceResult Store::replace(const std::string& id, const std::string& key_hash, std::int64_t signed_at,
                             std::int64_t now) {
  Transaction tx(db_);
  const auto state = find(id, key_hash, now);
  if (!state) return ReplaceResult::not_found;
  if (state->status == "signed") return ReplaceResult::already_signed;
  // Repeating the call keeps the first signing time and still reports success.
  Statement insert(db_, "INSERT OR IGNORE INTO in_person_signings (request_id, signed_at) VALUES (?, ?)");
  insert.bind(1, id).bind(2, signed_at).step();
  Statement update(db_, "UPDATE requests SET status = 'revoked' WHERE id = ?");
  update.bind(1, id).step();
  tx.commit();
  return ReplaceResult::replaced;
}

SignResult Store::sign(const std::string& token, const Signature& signature, std::int64_t now) {
  // The picture is checked before the transaction, so decoding it does not hold the write lock.
  // The size test comes first and spares oversized data the decoding.
  if (signature.png.size() > kMaxSignatureBytes || check_png(signature.png) != PngCheck::png)
    throw std::invalid_argument("signature is not a usable PNG of at most 1 MB");
  Transaction tx(db_);
  const auto state = find_by_token(token, now);
  if (!state) return SignResult::not_found;
  // Of two submissions at once, the second waits for the lock, then reads "signed" and is turned
  // away here. Expired, revoked and replaced requests stop here too.
  if (state->status != "pending") return SignResult::not_pending;
  // Status and signature are committed together, so a failed insert leaves the request pending.
  Statement update(db_, "UPDATE requests SET status = 'signed' WHERE id = ?");
  update.bind(1, state->id).step();
  Statement insert(db_,
                   "INSERT INTO signatures (request_id, png, signer_name, signed_at, "
                   "accepted_terms) VALUES (?, ?, ?, ?, ?)");
  // The terms are stored as a JSON array, which load parses back into separate strings.
  insert.bind(1, state->id)
      .bind_blob(2, signature.png)
      .bind(3, signature.signer_name)
      .bind(4, signature.signed_at)
      .bind(5, nlohmann::json(signature.accepted_terms).dump())
      .step();
  tx.commit();
  return SignResult::stored;
}

int Store::sweep(std::int64_t now) {
  // The bound meets the one in load exactly: a request created at now - kRetentionMs is hidden
  // there and deleted here. Its side rows go by cascade and are not in the returned count.
  Statement s(db_, "DELETE FROM requests WHERE created_at <= ?");
  s.bind(1, now - kRetentionMs).step();
  return s.changes();
}

}  // namespace signing
