#pragma once

// The release manifest: which version is offered, and where this build's package is.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vcm::update {

// A failure of checking or installing, in the shop's words.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Semantic-version order: negative, zero or positive as a is older, the same or newer than b.
// nullopt when either is no semantic version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct Offer {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
  nlohmann::json raw;
};

// What the manifest offers this build (kind: "tar" for a per-user install, "deb" for the
// package), looked up under "linux-x86_64-{kind}", then "linux-x86_64". nullopt when it offers
// nothing newer than `current`. Throws Failure for a manifest that cannot be read, or one that
// offers a newer version without a package for this build.
std::optional<Offer> read_manifest(std::string_view text, std::string_view current, std::string_view kind);

}  // namespace vcm::update
