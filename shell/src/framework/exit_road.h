#pragma once
// The one road every exit takes, with everything it keeps while it runs: tell the pages and wait
// for their answers; then the work the request brings (a reset's), the clearing of the pages'
// settings when asked, the end of the work the program must not cut off (an update install); then
// the run-event callback stops what runs, the window state is saved, the windows close and the
// event loop ends. What follows the loop (engine shut-down, removals, the new instance of a
// restart) is in Application::run and complete_exit.
#include <QObject>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/app.h"

namespace veltrane::fw {

class WebWindow;

// The event every page gets when the program begins to end, and the command a page answers it
// with once its work is done (payload and arguments: { token }).
inline constexpr const char* kClosingEvent = "app:closing";
inline constexpr const char* kClosingDoneCommand = "app|closing_done";
// How long the program waits for the pages' answers.
inline constexpr int kClosingWaitMs = 3000;

class ExitRoad : public QObject {
 public:
  // What the road works with; every call is on the GUI thread.
  struct Parts {
    std::function<std::vector<WebWindow*>()> windows;
    std::function<bool(const std::string& label)> listens_to_closing;
    std::function<void(const RunEvent&)> run_event;
    std::function<void()> save_window_states;
    // The road has begun (later launches of the program wait for this instance to end).
    std::function<void()> began;
    // Noted here for the next start when the pages' settings could not be cleared; empty: no
    // state folder, no note.
    std::filesystem::path settings_notice;
  };

  ExitRoad(Parts parts, QObject* parent);

  // Starts the road; a request while it runs is ignored (the first one decides). `closing_main`:
  // the road was started by closing "main", whose close request the run-event callback then sees
  // once the pages have answered. GUI thread.
  void begin(const ExitRequest& request, bool closing_main = false);
  bool underway() const { return underway_; }
  // Any thread.
  bool ending() const { return ending_.load(); }
  const ExitRequest& request() const { return request_; }

  // A page answered the closing event (`app|closing_done`).
  void answered(const std::string& label, const Json& token);
  // A window is gone: it is not waited for.
  void window_gone(const std::string& label);
  // Work stopped and waited for when the program ends (stopped at once when it is ending already).
  void wait_on_exit(PendingWork work);

 private:
  void drop_ownerless_work();
  void ask_pages();
  void pages_done();
  void clear_page_settings(std::function<void()> then);
  void wait_for_work(std::function<void()> then);
  void poll_work();
  void finish();

  Parts parts_;
  bool underway_ = false;
  std::atomic<bool> ending_{false};
  ExitRequest request_;
  bool closing_main_ = false;
  // The closing hand-shake: the pages still to answer, the token they answer with, whether it runs.
  std::set<std::string> waiting_;
  std::string token_;
  bool asking_ = false;
  std::vector<PendingWork> work_;
  std::chrono::steady_clock::time_point work_deadline_;
  std::function<void()> after_work_;
};

}  // namespace veltrane::fw
