#pragma once

// The updater the page drives: "plugin:updater|check" fetches the release manifest, and
// "plugin:updater|download_and_install" downloads this build's package, checks its signature and
// installs it. Progress goes to the page as 'vossara:updater-event' events, in order.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatch.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace vcm::platform {

struct UpdaterConfig {
  std::string manifest_url;
  std::string public_key;  // base64 of a minisign public-key file
  std::string current_version;
  std::string identifier;  // for the download folder
};

class Updater {
 public:
  Updater(UpdaterConfig config, WebKitWebView* view);
  ~Updater();

  void check(bridge::Respond respond);
  // Downloads and installs the offer `rid`; a second request while one runs joins it.
  void download_and_install(const nlohmann::json& args, bridge::Respond respond);

  struct Install;
  // Answers everyone waiting for `install` and lets the next one start.
  void finish(std::shared_ptr<Install> install, bridge::Reply reply);
  WebKitWebView* view() const { return view_; }
  const std::optional<update::PublicKey>& public_key() const { return key_; }

 private:
  UpdaterConfig config_;
  WebKitWebView* view_;
  std::optional<update::PublicKey> key_;
  std::map<int, update::Offer> offers_;
  int next_rid_ = 1;
  std::shared_ptr<Install> running_;
};

}  // namespace vcm::platform
