#pragma once

// Checking an update package against the one public key the program trusts, in minisign's format:
// only prehashed signatures ("ED", Ed25519 over the BLAKE2b-512 of the file), made by that key,
// with the trusted comment signed too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vcm::update {

struct PublicKey {
  std::array<std::uint8_t, 8> id;
  std::array<std::uint8_t, 32> key;
};

// The key from the base64 text of a minisign public-key file (its comment line and its key line),
// or nullopt when that is not what it is.
std::optional<PublicKey> parse_public_key(std::string_view base64_file);

// Why the signature (the base64 text of a .minisig file) does not vouch for the file whose
// BLAKE2b-512 is `digest`; nullopt when it does. The reasons are the shop's words.
std::optional<std::string> signature_problem(const PublicKey& key, std::string_view base64_signature,
                                             const std::array<std::uint8_t, 64>& digest);

// BLAKE2b-512 of a file read in pieces: feed it, then take the digest.
class Digest {
 public:
  Digest();
  void add(std::string_view bytes);
  std::array<std::uint8_t, 64> finish();

 private:
  alignas(64) std::array<std::uint8_t, 384> state_;
};

}  // namespace vcm::update
