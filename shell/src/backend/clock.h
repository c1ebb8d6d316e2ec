#pragma once
// Monotonic time and waiting, behind an interface so start-up schedules can run on a fake clock.

#include <chrono>
#include <thread>

namespace veltrane::backend {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SteadyClock : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

// Whole seconds from `from` to `to` (never negative).
inline long long whole_seconds(Clock::time_point from, Clock::time_point to) {
  return to <= from ? 0 : std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

inline long long whole_millis(Clock::time_point from, Clock::time_point to) {
  return to <= from ? 0
                    : std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace veltrane::backend
