#pragma once

// What the window does with a request to close it while the page may hold unsaved edits. The
// page says whether to guard the close; a guarded close is put to the page, which answers by
// closing or by saying its state again. A page that cannot answer never keeps the window open:
// the next request closes.

namespace vcm::bridge {

class CloseGuard {
 public:
  enum class Verdict { close, ask_page };

  // The page's word on whether it holds unsaved edits; also the answer to a question put to it.
  void set_guarded(bool guarded);
  // A new document, or a page that is gone: nothing it said before holds.
  void page_replaced();
  // `page_listening`: the program's own page is shown and can be asked.
  Verdict on_close_request(bool page_listening);

  bool guarded() const { return guarded_; }

 private:
  bool guarded_ = false;
  bool asking_ = false;
};

}  // namespace vcm::bridge
