#pragma once
// Test doubles shared by the start-up tests: a clock that only moves when asked, and a log that
// keeps its lines.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backend/clock.h"
#include "backend/log.h"

namespace veltrane::backend::testing {

class FakeClock : public Clock {
 public:
  time_point now() override { return t; }
  void sleep_for(std::chrono::milliseconds d) override {
    sleeps.push_back(d);
    advance(d);
  }
  void advance(std::chrono::nanoseconds d) {
    t += d;
    if (on_advance) on_advance(t - epoch);
  }
  std::chrono::nanoseconds elapsed() const { return t - epoch; }

  const time_point epoch = time_point() + std::chrono::hours(1);
  time_point t = epoch;
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void(std::chrono::nanoseconds)> on_advance;  // called with the time since epoch
};

struct LogLine {
  LogLevel level;
  std::string text;
};

class LogRecorder {
 public:
  Log sink() {
    return [this](LogLevel level, const std::string& text) { lines.push_back({level, text}); };
  }
  int count(const std::string& fragment) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
      return l.text.find(fragment) != std::string::npos;
    }));
  }
  bool has(LogLevel level, const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.level == level && l.text == text; });
  }
  std::vector<LogLine> lines;
};

}  // namespace veltrane::backend::testing
