/*
 * Reads minisign keys and signatures with libsodium and tells whether a signature covers a file's
 * digest. Both arrive encoded twice: base64 around the whole text file, and base64 again on the
 * data lines inside it. A caller feeds the file to a Digest, finishes it once, and passes the
 * result to signature_problem with the key from parse_public_key.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace vcm::update {
namespace {

// Decoded bytes are fewer than the characters they come from, so a buffer of the text's size is
// enough. Blanks and line ends are skipped; with no end pointer given, any other leftover
// character makes the decoding fail.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decoded_text(std::string_view base64_file) {
  const auto bytes = from_base64(base64_file);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view base64_file) {
  if (sodium_init() < 0) return std::nullopt;
  const auto text = decoded_text(base64_file);
  if (!text) return std::nullopt;
  const auto lines = lines_of(*text);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return std::nullopt;
  const auto key = from_base64(lines[1]);
  // 42 bytes are the two algorithm letters, the 8-byte key id and the 32-byte key, hence the
  // offsets 2 and 10 below.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return std::nullopt;
  PublicKey out{};
  std::memcpy(out.id.data(), key->data() + 2, 8);
  std::memcpy(out.key.data(), key->data() + 10, 32);
  return out;
}

std::optional<std::string> signature_problem(const PublicKey& key, std::string_view base64_signature,
                                             const std::array<std::uint8_t, 64>& digest) {
  // sodium_init may be called repeatedly; it returns 1 when already done, so only a negative
  // result is a failure.
  if (sodium_init() < 0) return "無法檢查更新檔的簽章";
  const auto text = decoded_text(base64_signature);
  // Text that cannot be decoded becomes zero lines, so the count check below refuses it too.
  const auto lines = text ? lines_of(*text) : std::vector<std::string_view>{};
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix))
    return "更新檔的簽章格式不正確";
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // 74 bytes are two letters, the 8-byte key id and the 64-byte signature. The global signature
  // has no such header and is 64 bytes alone.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return "更新檔的簽章格式不正確";
  // "Ed" signs the whole file as it is; only the prehashed form is accepted.
  if ((*signature)[0] != 'E' || (*signature)[1] != 'D') return "更新檔的簽章不是本程式接受的格式";
  // The id only picks out a clearer message for a different key; the proof is the verification
  // that follows.
  if (std::memcmp(signature->data() + 2, key.id.data(), 8) != 0) return "更新檔不是用本程式信任的金鑰簽署的";
  const std::uint8_t* sig = signature->data() + 10;
  if (crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data()) != 0)
    return "更新檔的簽章不符，檔案可能損壞或遭竄改";
  // The trusted comment is signed together with the signature itself.
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 signature bytes followed by the comment without its prefix, so a
  // comment taken from another signature does not verify.
  std::vector<std::uint8_t> signed_comment(sig, sig + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return "更新檔簽章的附註不符，簽章可能遭竄改";
  return std::nullopt;
}

// state_ is plain storage that keeps libsodium's type out of the header; the assertion stops the
// build if the real state outgrows it. The 64 must match the length that finish asks for.
Digest::Digest() {
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  sodium_init();
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0, 64);
}

void Digest::add(std::string_view bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// This closes the hash state, so hashing another file needs a new Digest.
std::array<std::uint8_t, 64> Digest::finish() {
  std::array<std::uint8_t, 64> out{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), out.data(), out.size());
  return out;
}

}  // namespace vcm::update
