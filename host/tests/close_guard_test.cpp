/*
 * Plays short window stories against CloseGuard and compares the verdicts on the close requests.
 * Each story is a list of steps: a step either asks to close and yields a verdict, or changes the
 * guard's state. The order matters, since a request can leave a question open that decides the
 * next one.
 */
#include "bridge/close_guard.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vcm::bridge {
namespace {

using enum CloseGuard::Verdict;

// One step of what happens to the window: the page's word, a new page, or a close request.
struct Step {
  // Exactly one of the two functions is set; the loop takes an empty `close` to mean that `act`
  // should run.
  std::function<CloseGuard::Verdict(CloseGuard&)> close;
  std::function<void(CloseGuard&)> act;
};

// `listening` false stands for a page that could not answer a question; the guard then closes even
// though it is guarded.
Step request(bool listening = true) {
  return {[listening](CloseGuard& g) { return g.on_close_request(listening); }, nullptr};
}
Step guard(bool on) {
  return {nullptr, [on](CloseGuard& g) { g.set_guarded(on); }};
}
Step replaced() {
  return {nullptr, [](CloseGuard& g) { g.page_replaced(); }};
}

TEST(CloseGuard, AsksThePageOnlyWhileItHoldsEditsAndNeverTwiceUnanswered) {
  const struct {
    const char* story;
    std::vector<Step> steps;
    std::vector<CloseGuard::Verdict> verdicts;  // of the close requests, in order
  } cases[] = {
      {"nothing said: closes as ever", {request()}, {close}},
      {"unguarded: closes", {guard(false), request()}, {close}},
      {"guarded: asks", {guard(true), request()}, {ask_page}},
      {"guarded, then edits saved: closes", {guard(true), guard(false), request()}, {close}},
      {"unanswered question: the second request closes", {guard(true), request(), request()}, {ask_page, close}},
      {"the page kept its edits: the next request asks again",
       {guard(true), request(), guard(true), request(), guard(true), request()},
       {ask_page, ask_page, ask_page}},
      {"the page saved meanwhile: the next request closes",
       {guard(true), request(), guard(false), request()},
       {ask_page, close}},
      {"a foreign page cannot answer: closes", {guard(true), request(false)}, {close}},
      {"a reloaded page starts unguarded", {guard(true), replaced(), request()}, {close}},
      {"a reloaded page that guards is asked",
       {guard(true), request(), replaced(), guard(true), request()},
       {ask_page, ask_page}},
  };
  for (const auto& c : cases) {
    // A new guard for each story, so it starts unguarded and with no question open.
    CloseGuard g;
    std::vector<CloseGuard::Verdict> seen;
    for (const Step& step : c.steps) {
      // Only close requests add to `seen`, so its length equals the number of request() steps in
      // the story.
      if (step.close)
        seen.push_back(step.close(g));
      else
        step.act(g);
    }
    EXPECT_EQ(seen, c.verdicts) << c.story;
  }
}

}  // namespace
}  // namespace vcm::bridge
