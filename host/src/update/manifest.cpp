/*
 * Decides whether a release manifest offers this build something newer than `current`, and where
 * to fetch it. read_manifest hands both version strings to compare_versions, which parses each and
 * compares the three numbers before the pre-release identifiers. Only a strictly newer version
 * leads on to the platform entry, so an older manifest without a package for this build gives
 * nullopt instead of a Failure. No state is kept between calls.
 */
#include "update/manifest.hpp"

#include <charconv>
#include <vector>

namespace vcm::update {
namespace {

// The pre-release identifiers are views into the text given to parse, so a Version must not
// outlive that text.
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> prerelease;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Gives at least one part, and keeps empty ones: "1..2" becomes "1", "" and "2". The callers rely
// on this to refuse stray dots, since neither number nor is_identifier accepts an empty part.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(by);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::optional<unsigned long long> number(std::string_view s) {
  // No leading zeros, as semantic versions require.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  // A value beyond 64 bits makes the whole version invalid; it does not wrap round to a small
  // number.
  if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

// "v1.4.0-rc.2+b7" loses the "v" and "+b7", then gives 1, 4, 0 and the identifiers "rc" and "2".
std::optional<Version> parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));  // build metadata takes no part in the order
  // The dash is looked for only after the build metadata is cut off, because that may hold dashes
  // too: in "1.0.0+a-b" there is no pre-release.
  const std::size_t dash = text.find('-');
  const auto core = split(text.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  Version v;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  if (dash != std::string_view::npos) {
    v.prerelease = split(text.substr(dash + 1), '.');
    for (auto part : v.prerelease)
      if (!is_identifier(part)) return std::nullopt;
  }
  return v;
}

int compare_identifiers(std::string_view a, std::string_view b) {
  const bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    // Digits are compared as text, so their length has no limit. The shorter number is the smaller
    // one, which puts "9" before "10"; plain text order would not.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  }
  if (na != nb) return na ? -1 : 1;  // numbers come before words
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// The pointer leads into `object` and is good only while that lives unchanged. A value of another
// type counts as missing.
const nlohmann::json* text_field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto x = parse(a), y = parse(b);
  if (!x || !y) return std::nullopt;
  for (auto [p, q] : {std::pair{x->major, y->major}, {x->minor, y->minor}, {x->patch, y->patch}})
    if (p != q) return p < q ? -1 : 1;
  // A release comes after its pre-releases.
  if (x->prerelease.empty() || y->prerelease.empty())
    return x->prerelease.empty() == y->prerelease.empty() ? 0 : x->prerelease.empty() ? 1 : -1;
  // The first differing identifier decides. If the shared ones are all equal, the version with
  // fewer is older: "1.0.0-rc" comes before "1.0.0-rc.1".
  for (std::size_t i = 0; i < std::min(x->prerelease.size(), y->prerelease.size()); ++i)
    if (const int c = compare_identifiers(x->prerelease[i], y->prerelease[i]); c != 0) return c;
  return x->prerelease.size() == y->prerelease.size() ? 0 : x->prerelease.size() < y->prerelease.size() ? -1 : 1;
}

std::optional<Offer> read_manifest(std::string_view text, std::string_view current, std::string_view kind) {
  const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) throw Failure("更新資訊不是可讀的格式");
  const nlohmann::json* version = text_field(manifest, "version");
  if (!version) throw Failure("更新資訊缺少版本號碼");
  const auto order = compare_versions(version->get_ref<const std::string&>(), current);
  if (!order) throw Failure("更新資訊的版本號碼不正確：" + version->get<std::string>());
  // An equal version stops here as well, so neither a reinstall nor a downgrade is offered.
  if (*order <= 0) return std::nullopt;

  const auto platforms = manifest.find("platforms");
  const nlohmann::json* entry = nullptr;
  if (platforms != manifest.end() && platforms->is_object()) {
    // The key for this kind wins over the general one. Once an entry is chosen there is no falling
    // back: if it lacks its url or signature, the check below throws even when the other entry is
    // complete.
    for (const std::string key : {"linux-x86_64-" + std::string(kind), std::string("linux-x86_64")}) {
      const auto it = platforms->find(key);
      if (it != platforms->end() && it->is_object()) {
        entry = &*it;
        break;
      }
    }
  }
  if (!entry) throw Failure("這個版本沒有提供本電腦可用的更新檔");
  const nlohmann::json* url = text_field(*entry, "url");
  const nlohmann::json* signature = text_field(*entry, "signature");
  if (!url || !signature) throw Failure("更新資訊缺少更新檔的位址或簽章");

  Offer offer;
  offer.version = version->get<std::string>();
  // Notes and date are optional and stay empty when absent.
  if (const auto* notes = text_field(manifest, "notes")) offer.notes = notes->get<std::string>();
  if (const auto* date = text_field(manifest, "pub_date")) offer.date = date->get<std::string>();
  offer.url = url->get<std::string>();
  offer.signature = signature->get<std::string>();
  offer.raw = manifest;
  return offer;
}

}  // namespace vcm::update
