#pragma once
// A keyboard for tests: the test sends the transitions and answers the round trips, in the order
// a server would; or one that cannot watch.
#include <deque>
#include <functional>

#include "platform/keyboard.h"

namespace veltrane::platform {

class FakeKeyboard final : public Keyboard {
 public:
  bool can_watch = true;
  std::function<void(const KeyTransition&)> seen;
  std::deque<std::function<void()>> round_trips;  // asked for, not yet answered

  bool watch(std::function<void(const KeyTransition&)> f) override {
    if (!can_watch) return false;
    seen = std::move(f);
    return true;
  }
  void catch_up(std::function<void()> done) override { round_trips.push_back(std::move(done)); }

  // The system sends a transition.
  void send(bool press, uint32_t code, uint32_t time) {
    if (seen) seen({press, code, time});
  }
  // The answer to the oldest round trip arrives.
  bool answer() {
    if (round_trips.empty()) return false;
    auto done = std::move(round_trips.front());
    round_trips.pop_front();
    done();
    return true;
  }
};

}  // namespace veltrane::platform
