#include "bridge/close_guard.hpp"

namespace vcm::bridge {

void CloseGuard::set_guarded(bool guarded) {
  guarded_ = guarded;
  asking_ = false;
}

void CloseGuard::page_replaced() {
  guarded_ = false;
  asking_ = false;
}

CloseGuard::Verdict CloseGuard::on_close_request(bool page_listening) {
  // A second request while the first is unanswered: the page is hung or the user insists.
  if (!guarded_ || !page_listening || asking_) return Verdict::close;
  asking_ = true;
  return Verdict::ask_page;
}

}  // namespace vcm::bridge
