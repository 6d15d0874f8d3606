/*
 * Finds, downloads, verifies and installs new releases of the program. `check` fetches the
 * manifest and files the offer under a number, which the page sends back to
 * `download_and_install`. From there one shared `Install` passes through a chain of callbacks on
 * the main loop: the response, one read after another, then the signature check. The slow
 * replacement runs on a thread of its own and returns to the main loop through an idle callback.
 * Each outcome of an installation ends in `Updater::finish`, which cleans up and answers all who
 * wait. `running_` keeps it to one installation at a time.
 */
#include "platform/updater.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/page_origin.hpp"
#include "update/program_folder.hpp"

namespace vcm::platform {
namespace {

namespace sfs = std::filesystem;
using bridge::Reply;
using nlohmann::json;

// In bytes: 512 shifted left by 20 is 536870912, or 512 MiB. The manifest's limit below is
// 1048576, or 1 MiB.
constexpr goffset kLargestPackage = 512ll << 20;
constexpr std::size_t kLargestManifest = 1u << 20;
// Also the name a program folder must have to be replaced, and the start of a kept package's file
// name.
constexpr const char* kProgram = "vossara-case-manager";

Reply ok(json value = nullptr) { return Reply::success(std::move(value)); }
Reply fail(std::string text) { return Reply::failure(std::move(text)); }

// Frees the error after copying its message, so the caller must not use the pointer again. No
// error gives an empty text, as callers put this after words of their own.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "";
  g_clear_error(&error);
  return text;
}

// Where this program runs from, and how it was installed: by the package manager (its files are
// the system's to replace), or in a program folder of its own.
struct Installed {
  sfs::path folder;
  std::string kind;  // "deb" or "tar"
};

Installed installed() {
  std::error_code ec;
  const sfs::path self = sfs::read_symlink("/proc/self/exe", ec);
  // A program at /usr/bin/x gives the folder /usr/bin and "deb"; one at /home/u/app/x gives
  // /home/u/app and "tar". If the link cannot be read, the folder is empty and the kind "tar",
  // which `download_and_install` turns down because the folder's name does not match.
  Installed out{self.parent_path(), self.string().starts_with("/usr/") ? "deb" : "tar"};
  return out;
}

void tell_page(WebKitWebView* view, int rid, const char* event, json data) {
  if (!shows_own_page(view)) return;
  // The JSON text is placed in the script as an object literal; dump() quotes and escapes the
  // strings in it.
  const json detail = {{"rid", rid}, {"event", event}, {"data", std::move(data)}};
  const std::string script =
      "window.dispatchEvent(new CustomEvent('vossara:updater-event', {detail: " + detail.dump() + "}))";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A test of a failing replacement, in builds made for testing only.
update::Rename rename_for_this_run() {
#ifdef VCM_WITH_AUTOMATION
  if (g_getenv("VOSSARA_TEST_UPDATE_MOVE_FAILS")) {
    return [](const sfs::path& from, const sfs::path& to) {
      // Moving the new folder in fails; putting the old one back (from its ".old-" name) works.
      if (to.filename() == kProgram && from.filename().string().find(".old-") == std::string::npos) {
        // Reports failure the way rename(2) does, with -1 and errno.
        errno = EIO;
        return -1;
      }
      return update::system_rename(from, to);
    };
  }
#endif
  return update::system_rename;
}

}  // namespace

// The state of one installation. Each pending callback holds a shared pointer to it, so it lives
// as long as any step is outstanding. While the worker thread runs, that thread reads `target`,
// `offer` and `folder`, and the main thread may add to `waiting`; other changes wait until
// `finish`.
struct Updater::Install {
  Updater* updater;
  int rid;
  // A copy, so later changes to the stored offers do not reach a running download.
  update::Offer offer;
  Installed target;
  std::vector<bridge::Respond> waiting;
  SoupMessage* message = nullptr;
  GInputStream* body = nullptr;
  sfs::path folder;  // the download's own temporary folder
  // -1 means no file is open.
  int fd = -1;
  update::Digest digest;
  // Stays -1 when the server does not announce a length; the completeness test is then skipped.
  goffset expected = -1;
  goffset received = 0;
};

namespace {

// Carries a check across its request; the callback frees it. The updater is a plain pointer and
// has to outlive the request.
struct Check {
  Updater* updater;
  bridge::Respond respond;
  SoupMessage* message;
};

SoupSession* session() {
  // One for the program's life: requests share its connections. Time-outs in seconds.
  static SoupSession* const shared =
      soup_session_new_with_options("timeout", 30, "idle-timeout", 60, "user-agent", "vossara-case-manager", nullptr);
  return shared;
}

}  // namespace

Updater::Updater(UpdaterConfig config, WebKitWebView* view) : config_(std::move(config)), view_(view) {
  // Without a key `check` refuses, so no offer is ever stored and no installation can start. The
  // signature check relies on this when it dereferences the key.
  if (!config_.public_key.empty()) key_ = update::parse_public_key(config_.public_key);
}

Updater::~Updater() = default;

void Updater::check(bridge::Respond respond) {
  if (!key_) return respond(fail("這個版本沒有設定更新用的金鑰，無法檢查更新"));
  // libsoup returns null for an address it cannot parse, which gets the same answer as an empty
  // one.
  SoupMessage* message = config_.manifest_url.empty() ? nullptr : soup_message_new("GET", config_.manifest_url.c_str());
  if (!message) return respond(fail("更新資訊的位址不正確"));
  auto* pending = new Check{this, std::move(respond), message};
  soup_session_send_and_read_async(
      session(), message, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Check> check(static_cast<Check*>(data));
        GError* error = nullptr;
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        // Read before the message is released on the next line.
        const guint status = soup_message_get_status(check->message);
        g_object_unref(check->message);
        // No body means the request itself failed. An HTTP error such as 404 still arrives with a
        // body, so the status is tested separately below.
        if (!body) return check->respond(fail("無法取得更新資訊：" + take_message(error)));
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
        // The data pointer may be null for an empty body, and a string must not be built from
        // null. The text is a copy, so the bytes can be released right after.
        const std::string text(bytes ? bytes : "", size);
        g_bytes_unref(body);
        // No content: nothing new is offered.
        if (status == SOUP_STATUS_NO_CONTENT) return check->respond(ok());
        if (status < 200 || status >= 300)
          return check->respond(fail("無法取得更新資訊：伺服器回應 HTTP " + std::to_string(status)));
        if (size > kLargestManifest) return check->respond(fail("更新資訊太大，不是正確的更新資訊"));
        Updater& updater = *check->updater;
        try {
          // The manifest is read for this version and this kind of installation. An empty result
          // is answered with null, like a response without content; a manifest that cannot be used
          // throws and becomes a failure reply.
          const auto offer = update::read_manifest(text, updater.config_.current_version, installed().kind);
          if (!offer) return check->respond(ok());
          // Each offer gets a new number and earlier ones stay in place, so the page can still
          // install from an older check.
          const int rid = updater.next_rid_++;
          updater.offers_[rid] = *offer;
          check->respond(ok({{"rid", rid},
                             {"version", offer->version},
                             {"currentVersion", updater.config_.current_version},
                             {"date", offer->date.empty() ? json(nullptr) : json(offer->date)},
                             {"body", offer->notes},
                             {"rawJson", offer->raw}}));
        } catch (const update::Failure& e) {
          check->respond(fail(e.what()));
        }
      },
      pending);
}

namespace {

void read_more(std::shared_ptr<Updater::Install> install);

// Releases whatever is open and resets each handle, so calling it again, or after the file was
// closed elsewhere, does nothing further.
void close_download(Updater::Install& install) {
  if (install.fd >= 0) ::close(install.fd);
  install.fd = -1;
  if (install.body) g_object_unref(install.body);
  install.body = nullptr;
  if (install.message) g_object_unref(install.message);
  install.message = nullptr;
}

}  // namespace

// The one way out for an installation, early or late. It has to run on the main thread, since it
// changes `running_` and answers the page. After an early failure `folder` is still empty and
// there is nothing to remove.
void Updater::finish(std::shared_ptr<Install> install, Reply reply) {
  close_download(*install);
  std::error_code ec;
  // A verified .deb that could not be handed over was copied out first; the download goes.
  sfs::remove_all(install->folder, ec);
  // An installation that failed before it was made the running one leaves this alone. Clearing it
  // before the replies lets a page that hears of a failure start again at once.
  if (running_ == install) running_ = nullptr;
  for (const auto& respond : install->waiting) respond(reply);
}

void Updater::download_and_install(const json& args, bridge::Respond respond) {
  // A "rid" that is missing or not an integer is looked up as 0.
  const auto rid =
      args.is_object() && args.contains("rid") && args["rid"].is_number_integer() ? args["rid"].get<int>() : 0;
  const auto offer = offers_.find(rid);
  if (offer == offers_.end()) return respond(fail("找不到這個更新，請重新檢查更新"));
  // One installation at a time: a second request waits for the first one's outcome.
  if (running_) {
    // This holds whichever offer the second request names: it gets the reply of the installation
    // already under way.
    running_->waiting.push_back(std::move(respond));
    return;
  }
  auto install = std::make_shared<Install>();
  install->updater = this;
  install->rid = rid;
  install->offer = offer->second;
  install->target = installed();
  install->waiting.push_back(std::move(respond));
  // An unpacked installation is updated by replacing its whole folder. Had the program been
  // started from, say, a download folder, that folder and everything in it would be what gets
  // replaced, so the name has to match.
  if (install->target.kind == "tar" && install->target.folder.filename() != kProgram)
    return finish(install, fail("這份程式不是安裝版（不在自己的程式資料夾裡），無法自動更新"));

  // mkdtemp needs the six X at the end and writes the chosen name over them. The folder it makes
  // is open to this user alone.
  const std::string base = (sfs::path(g_get_user_cache_dir()) / config_.identifier / "update-XXXXXX").string();
  std::error_code ec;
  sfs::create_directories(sfs::path(base).parent_path(), ec);
  std::string folder = base;
  if (::mkdtemp(folder.data()) == nullptr) return finish(install, fail("無法準備下載更新檔的位置"));
  // Set once the folder exists, as this is the path `finish` deletes with all its contents.
  install->folder = folder;
  const sfs::path file = install->folder / (install->target.kind == "deb" ? "package.deb" : "package.tar.gz");
  // O_EXCL insists on creating the file, so an existing one or a link is not written through.
  install->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  install->message = soup_message_new("GET", install->offer.url.c_str());
  if (install->fd < 0 || !install->message) return finish(install, fail("無法開始下載更新檔"));
  // Set when nothing more can fail here; from now on the outcome comes through callbacks. The main
  // loop does not run between the test above and this line, so no second request can slip in.
  running_ = install;

  // A C callback takes just a plain pointer, so a shared pointer on the heap keeps the
  // installation alive until the callback takes it over and deletes it.
  auto* held = new std::shared_ptr<Install>(install);
  soup_session_send_async(
      session(), install->message, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Install>> held(static_cast<std::shared_ptr<Install>*>(data));
        const std::shared_ptr<Install> install = *held;
        GError* error = nullptr;
        // This completes when the headers are in; the body is then read piece by piece instead of
        // being held in memory.
        install->body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (!install->body) return install->updater->finish(install, fail("無法下載更新檔：" + take_message(error)));
        const guint status = soup_message_get_status(install->message);
        if (status < 200 || status >= 300)
          return install->updater->finish(install, fail("無法下載更新檔：伺服器回應 HTTP " + std::to_string(status)));
        SoupMessageHeaders* headers = soup_message_get_response_headers(install->message);
        json started = json::object();
        // A chunked response has no length up front: `expected` stays -1 and the page's "Started"
        // event carries no "contentLength".
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
          install->expected = soup_message_headers_get_content_length(headers);
          if (install->expected > kLargestPackage) return install->updater->finish(install, fail("更新檔太大"));
          started["contentLength"] = install->expected;
        }
        tell_page(install->updater->view(), install->rid, "Started", started);
        read_more(install);
      },
      held);
}

namespace {

void verify_and_install(std::shared_ptr<Updater::Install> install);

// Reads one piece of at most 65536 bytes, and its callback asks for the next. Each round starts
// from the main loop, so the window stays responsive and the stack does not grow with the size of
// the package.
void read_more(std::shared_ptr<Updater::Install> install) {
  auto* held = new std::shared_ptr<Updater::Install>(std::move(install));
  g_input_stream_read_bytes_async(
      (*held)->body, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Updater::Install>> held(static_cast<std::shared_ptr<Updater::Install>*>(data));
        const std::shared_ptr<Updater::Install> install = *held;
        Updater& updater = *install->updater;
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!chunk) return updater.finish(install, fail("更新檔下載中斷：" + take_message(error)));
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        // An empty piece is the end of the stream, while an error gives no piece at all.
        if (size == 0) {
          g_bytes_unref(chunk);
          return verify_and_install(install);
        }
        const std::string_view piece(bytes, size);
        // Every piece goes into the digest in the order it arrives, so at the end it covers the
        // same bytes as the file.
        install->digest.add(piece);
        install->received += static_cast<goffset>(size);
        std::size_t written = 0;
        // A write may take less than asked: if 40000 of 65536 bytes go out, the next round writes
        // the remaining 25536 from there. An interrupted write took nothing and is simply
        // repeated.
        while (written < size) {
          const ssize_t n = ::write(install->fd, bytes + written, size - written);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            g_bytes_unref(chunk);
            return updater.finish(install, fail("無法寫入更新檔：磁碟空間可能不足"));
          }
          written += static_cast<std::size_t>(n);
        }
        g_bytes_unref(chunk);
        // Counted again here because the announced length may have been missing, or smaller than
        // what arrives.
        if (install->received > kLargestPackage) return updater.finish(install, fail("更新檔太大"));
        // The size of this piece, not the total so far.
        tell_page(updater.view(), install->rid, "Progress", {{"chunkLength", size}});
        read_more(install);
      },
      held);
}

// Hands a verified .deb to the system's package installer, asking for an administrator's password
// in a window of its own; nullopt when installed, else why not.
std::optional<std::string> hand_to_package_installer(const sfs::path& deb) {
  gchar* pkexec = g_find_program_in_path("pkexec");
  gchar* apt = g_find_program_in_path("apt-get");
  std::optional<std::string> problem;
  if (!pkexec || !apt) {
    problem = "這台電腦沒有可在視窗中安裝套件的工具（pkexec）";
  } else {
    const std::string file = deb.string();
    // The arguments go to the program directly, without a shell, so spaces in the path need no
    // quoting. `file` has to outlive this array, which points into it. --reinstall makes apt-get
    // go ahead even when the same version is already installed.
    const char* argv[] = {pkexec, apt, "install", "-y", "--reinstall", file.c_str(), nullptr};
    gint status = 0;
    GError* error = nullptr;
    // Blocks until the installer ends, password window included, which is why it is called from
    // the worker thread.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                      &status, &error))
      problem = take_message(error);
    else if (!g_spawn_check_wait_status(status, nullptr))
      problem = "安裝沒有完成或被取消";
  }
  g_free(pkexec);
  g_free(apt);
  return problem;
}

// Runs at the end of the stream. The length is tested first, so a broken download gets a message
// of its own instead of a signature error; nothing is unpacked or installed before the signature
// has passed.
void verify_and_install(std::shared_ptr<Updater::Install> install) {
  Updater& updater = *install->updater;
  ::close(install->fd);
  install->fd = -1;
  // With 1000 bytes announced, 900 received is a failure; with no length announced the test is
  // passed over.
  if (install->expected >= 0 && install->received != install->expected)
    return updater.finish(install, fail("更新檔沒有下載完整，請再試一次"));
  // Tells the page that the download is complete; the signature check and the installation are
  // still to come, and their result is the command's reply.
  tell_page(updater.view(), install->rid, "Finished", json::object());
  if (const auto problem =
          update::signature_problem(*updater.public_key(), install->offer.signature, install->digest.finish()))
    return updater.finish(install, fail(*problem));

  // Unpacking and moving folders, or the package installer: off the window's thread.
  std::thread([install] {
    // This thread leaves the view and the updater alone; it just prepares the reply that is handed
    // back below.
    Reply reply = ok();
    const sfs::path folder = install->folder;
    try {
      if (install->target.kind == "tar") {
        update::replace_program_folder(install->target.folder, folder / "package.tar.gz", kProgram,
                                       rename_for_this_run());
      } else if (const auto problem = hand_to_package_installer(folder / "package.deb")) {
        // Kept where the user finds it, with what to do next.
        const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        // Without a known download folder the home folder is used. Version 1.2.3 gives
        // "vossara-case-manager_1.2.3_amd64.deb". The copy is needed because `finish` deletes the
        // temporary folder.
        const sfs::path kept = sfs::path(downloads ? downloads : g_get_home_dir()) /
                               (std::string(kProgram) + "_" + install->offer.version + "_amd64.deb");
        std::error_code ec;
        sfs::copy_file(folder / "package.deb", kept, sfs::copy_options::overwrite_existing, ec);
        // A failure even when the copy worked, since the new version is not installed; the text
        // then says where the package is and how to install it by hand.
        reply = fail(ec ? "無法安裝新版：" + *problem
                        : "已下載並驗證新版 v" + install->offer.version + " 的安裝檔，存在「" + kept.string() + "」。" +
                              *problem + "；請以系統管理員身分執行：sudo apt install '" + kept.string() + "'");
      }
    } catch (const update::Failure& e) {
      reply = fail(e.what());
    }
    // g_idle_add may be called from any thread and runs its function on the main loop, where
    // `finish` has to run. The pair keeps the installation and its reply alive until then.
    auto* done = new std::pair<std::shared_ptr<Updater::Install>, Reply>(install, std::move(reply));
    g_idle_add(
        +[](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<std::shared_ptr<Updater::Install>, Reply>> done(
              static_cast<std::pair<std::shared_ptr<Updater::Install>, Reply>*>(data));
          done->first->updater->finish(done->first, std::move(done->second));
          return G_SOURCE_REMOVE;
        },
        done);
  }).detach();
}

}  // namespace

}  // namespace vcm::platform
