/*
 * Stands in for the App interface so framework code can run without a GUI. Each override either
 * records what it was asked into a public field or answers from one, and tests preset or inspect
 * those fields directly. Window calls are keyed by label and fail with the same "no window
 * labelled" error when the label is unknown. Spawned work runs only when the test calls
 * run_tasks(), so the test decides when background tasks happen, while end() carries out its whole
 * request at once.
 */
#pragma once
// An in-memory application handle for unit tests: windows are records, events and dialogs are
// kept in lists, GUI-thread work runs inline and spawned tasks wait in a queue until run_tasks().
#include <deque>
#include <map>

#include "framework/app.h"

namespace veltrane::fw {

class FakeApp : public App {
 public:
  struct Window {
    WindowOptions options;
    bool visible = false;
    bool fullscreen = false;
    bool decorations = true;
    QPoint position;
    QSize size;
    int focus_count = 0;
    uint64_t native_id = 0;  // given in creation order, from 1
  };
  struct Emitted {
    std::string target;  // empty: all windows
    std::string event;
    Json payload;
  };

  // An ordered map, so window_labels() returns labels sorted by name, not in creation order.
  std::map<std::string, Window> windows;
  std::vector<std::string> closed;  // labels, in closing order
  std::vector<Emitted> emitted;
  std::vector<std::pair<std::string, std::string>> dialogs;
  std::optional<int> exit_code;
  bool restarted = false;
  std::optional<ExitRequest> ended;  // the first end() request
  // Nothing in this class sets it. A test sets it to make end() refuse, ending() report true, and
  // wait_on_exit() stop work as soon as it is registered.
  bool is_ending = false;
  // Marked by set_window_pending(). create_window() clears a label's mark once its window exists.
  std::map<std::string, bool> pending;
  // Filled by spawn() and emptied only by run_tasks().
  std::deque<std::function<void()>> tasks;
  std::map<std::string, std::vector<std::function<void(const Json&)>>> listeners;
  // When unset, spawn_child() fails, so a test opts into child processes by supplying this.
  std::function<Result<SpawnedChild>(const ChildSpec&)> child_factory;
  std::filesystem::path resources = "/nonexistent/resources";
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> logs;

  // Runs queued tasks (and the tasks they queue) until none is left.
  void run_tasks() {
    // Each task is popped before it is called, so work that a task queues is picked up by this
    // same loop in FIFO order.
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  // Calls every handler added by listen() for the event, in the order they were added. An event
  // with no handlers gets an empty entry and nothing runs.
  void raise(const std::string& event, const Json& payload) {
    for (auto& handler : listeners[event]) handler(payload);
  }

  Status create_window(const WindowOptions& o) override {
    // A duplicate label fails before anything changes, so the existing record stays untouched.
    if (windows.count(o.label)) return fail("a window labelled '" + o.label + "' already exists");
    Window w;
    w.options = o;
    w.visible = o.visible;
    w.fullscreen = o.fullscreen;
    w.decorations = o.decorations;
    // A window without a position starts at QPoint(), the origin (0,0).
    w.position = o.position.value_or(QPoint());
    w.size = o.size;
    // The counter is incremented before use, so the first window gets 1 and 0 is never a window's
    // id.
    w.native_id = ++native_ids_;
    windows[o.label] = w;
    // Creating the window settles any pending mark for that label.
    pending.erase(o.label);
    return {};
  }
  bool has_window(const std::string& label) override { return windows.count(label) > 0; }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (auto& [label, w] : windows) out.push_back(label);
    return out;
  }
  Status show_window(const std::string& l) override { return with(l, [](Window& w) { w.visible = true; }); }
  Status hide_window(const std::string& l) override { return with(l, [](Window& w) { w.visible = false; }); }
  Status focus_window(const std::string& l) override { return with(l, [](Window& w) { ++w.focus_count; }); }
  Status close_window(const std::string& label) override {
    if (!windows.count(label)) return missing(label);
    windows.erase(label);
    closed.push_back(label);
    return {};
  }
  Status set_fullscreen(const std::string& l, bool on) override {
    return with(l, [on](Window& w) { w.fullscreen = on; });
  }
  Result<bool> is_fullscreen(const std::string& l) override {
    if (!windows.count(l)) return missing_error(l);
    return windows[l].fullscreen;
  }
  Status set_decorations(const std::string& l, bool on) override {
    return with(l, [on](Window& w) { w.decorations = on; });
  }
  Status set_position(const std::string& l, QPoint p) override {
    return with(l, [p](Window& w) { w.position = p; });
  }
  Status set_size(const std::string& l, QSize s) override { return with(l, [s](Window& w) { w.size = s; }); }
  Result<WindowGeometry> window_geometry(const std::string& l) override {
    if (!windows.count(l)) return missing_error(l);
    const Window& w = windows[l];
    WindowGeometry g;
    // The frame is built from the stored position and size: position (10,20) with size 800x600
    // gives QRect(10,20,800,600).
    g.frame = QRect(w.position, w.size);
    g.screen_name = "FAKE";
    // The same 1920x1080 screen named FAKE is reported for every window, wherever it is placed.
    g.screen_geometry = QRect(0, 0, 1920, 1080);
    g.visible = w.visible;
    g.fullscreen = w.fullscreen;
    g.decorations = w.decorations;
    return g;
  }
  Result<uint64_t> native_window(const std::string& l) override {
    if (!windows.count(l)) return missing_error(l);
    return windows[l].native_id;
  }
  void set_window_pending(const std::string& label, bool on) override {
    if (on) pending[label] = true;
    else pending.erase(label);
  }

  Status emit_all(const std::string& event, const Json& payload) override {
    emitted.push_back({"", event, payload});
    return {};
  }
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    // An unknown label fails and nothing is recorded in emitted.
    if (!windows.count(label)) return missing(label);
    emitted.push_back({label, event, payload});
    return {};
  }
  void listen(const std::string& event, std::function<void(const Json&)> handler) override {
    listeners[event].push_back(std::move(handler));
  }

  bool is_main_thread() const override { return true; }
  // Runs inline on the caller's stack, which fits is_main_thread() answering true.
  void run_on_main(std::function<void()> work) override { work(); }
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }

  void exit(int code) override {
    // Only the first code is kept, so a test sees the earliest exit even if more follow.
    if (!exit_code) exit_code = code;
  }
  void restart() override { restarted = true; }
  // The pages answer at once: the request's work runs before the end.
  bool end(const ExitRequest& request) override {
    // A second end(), or one while is_ending is set, returns false and leaves ended as it was.
    if (ended || is_ending) return false;
    ended = request;
    // after_pages runs first, so its effects are visible before restarted or exit_code change. A
    // restart request means exit() is not called.
    if (request.after_pages) request.after_pages();
    if (request.restart) restart();
    else exit(request.code);
    return true;
  }
  bool ending() const override { return is_ending; }
  void wait_on_exit(PendingWork work) override {
    // While ending, the stop callback runs at once. The work is recorded either way, so the test
    // can still inspect it.
    if (is_ending && work.stop) work.stop();
    waited_on_exit.push_back(std::move(work));
  }
  std::vector<PendingWork> waited_on_exit;
  void message_dialog(const std::string& title, const std::string& text) override {
    dialogs.emplace_back(title, text);
  }
  Result<SpawnedChild> spawn_child(const ChildSpec& spec) override {
    if (child_factory) return child_factory(spec);
    return fail("no child processes in this test");
  }

  std::filesystem::path resource_dir() const override { return resources; }
  Result<std::filesystem::path> data_dir() const override {
    // data_dir() and log_dir() fail unless the test sets data or logs, so callers take their error
    // path by default.
    if (data) return *data;
    return fail("no application data directory in this test");
  }
  Result<std::filesystem::path> log_dir() const override {
    if (logs) return *logs;
    return fail("no log folder in this test");
  }

 private:
  uint64_t native_ids_ = 0;
  static Error missing_error(const std::string& label) { return fail("no window labelled '" + label + "'"); }
  static Status missing(const std::string& label) { return missing_error(label); }
  template <class F>
  Status with(const std::string& label, F f) {
    auto it = windows.find(label);
    if (it == windows.end()) return missing(label);
    f(it->second);
    return {};
  }
};

}  // namespace veltrane::fw
