#pragma once
// The application handle: what the program's own code (setup hook, run events, command bodies,
// supervision tasks) can do with the running application. Every operation may be called from any
// thread; window operations are carried out on the GUI thread and wait for it.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "framework/child_process.h"
#include "framework/log.h"
#include "base/result.h"
#include "base/window_flags.h"

namespace veltrane::fw {

using Json = nlohmann::json;

// A JSON value as text for a page or another process. Strings may hold bytes that are not UTF-8
// (a command-line argument is any bytes): each such byte becomes U+FFFD instead of failing.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline constexpr const char* kDefaultBackendUrl = "http://localhost:8000";

// Managed state: the analysis service's base URL (scheme, host and port, no trailing "/").
struct BackendUrl {
  explicit BackendUrl(std::string initial) : value_(std::move(initial)) {}
  std::string get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  void set(std::string url) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ = std::move(url);
  }

 private:
  mutable std::mutex mu_;
  std::string value_;
};

// Managed state: the running sidecar, registered when it is spawned; absent in development mode.
struct SidecarChild {
  // Takes the child out (leaving none); null when there is none.
  std::unique_ptr<ChildProcess> take() {
    std::lock_guard<std::mutex> lock(mu);
    return std::move(child);
  }
  std::mutex mu;
  std::unique_ptr<ChildProcess> child;
};

struct WindowOptions : WindowFlags {
  std::string label;
  // A page of the embedded origin: "splash.html", "/control/", "/display/?session=AB12CD".
  std::string url;
  std::string title = "Veltrane";
  QSize size{800, 600};  // logical pixels of the page area
  std::optional<QSize> min_size;
  std::optional<QPoint> position;  // logical desktop coordinates; ignored when centred
  bool fullscreen = false;
  // Runs in every document of the window at creation, before the page's own scripts.
  std::string startup_script;
};

struct WindowGeometry {
  QRect frame;              // outer rectangle, logical desktop coordinates
  std::string screen_name;  // the screen the window is on
  QRect screen_geometry;    // that screen's rectangle, logical desktop coordinates
  double scale = 1.0;       // that screen's device pixel ratio
  bool visible = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool decorations = true;
};

// How the program ends. Every way of ending (tray, pages, closing "main", a reset, the last
// window, a signal) takes the same road: the pages are told ("app:closing") and given a few
// seconds to finish, the run-event callback stops what runs, the window state is saved, the engine
// shuts down in order, and only then does a restart start the new instance.
struct ExitRequest {
  int code = 0;
  bool restart = false;
  // Runs on the GUI thread once the pages have answered (or their time is up), before anything
  // else of the exit: a reset stops the service and deletes data here.
  std::function<void()> after_pages;
  // Clears the pages' settings (the local storage of the program's origin) after the pages have
  // answered and before the engine shuts down, keeping the keys listed.
  bool clear_page_settings = false;
  std::vector<std::string> keep_page_settings;
  // Removes the engine's profile, its cache and the window state once the engine has shut down.
  bool remove_engine_data = false;
};

// Work the end of the program must not cut off (an update being installed, an elevated
// registration): once the program begins to end, `stop` is called (from the GUI thread) and the
// end waits, a few seconds at most, until `ended` holds. The entry is kept for as long as its
// owner lives (one command's run), or for the whole run when it names none (the updater's, which
// is idle most of the time and busy again whenever an install starts).
struct PendingWork {
  std::string name;
  std::function<void()> stop;
  std::function<bool()> ended;
  std::optional<std::weak_ptr<const void>> owner;
};

// Events the run-event callback receives.
struct RunEvent {
  enum class Kind { CloseRequested, ExitRequested };
  Kind kind;
  std::string label;  // CloseRequested: the window
  int exit_code = 0;  // ExitRequested
  bool restart = false;
};

class App {
 public:
  virtual ~App() = default;

  // --- managed state: one shared value per type ---
  template <class T>
  std::shared_ptr<T> manage(std::shared_ptr<T> value) {
    std::lock_guard<std::mutex> lock(state_mu_);
    state_[std::type_index(typeid(T))] = value;
    return value;
  }
  // Null when no value of that type is managed.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard<std::mutex> lock(state_mu_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // --- windows by label ---
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool has_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Status show_window(const std::string& label) = 0;
  virtual Status hide_window(const std::string& label) = 0;
  virtual Status focus_window(const std::string& label) = 0;
  // Asks the window to close (the run-event callback sees CloseRequested first).
  virtual Status close_window(const std::string& label) = 0;
  virtual Status set_fullscreen(const std::string& label, bool on) = 0;
  virtual Result<bool> is_fullscreen(const std::string& label) = 0;
  virtual Status set_decorations(const std::string& label, bool on) = 0;
  virtual Status set_position(const std::string& label, QPoint logical) = 0;
  virtual Status set_size(const std::string& label, QSize logical) = 0;
  virtual Result<WindowGeometry> window_geometry(const std::string& label) = 0;
  // The windowing system's id of the window (an X11 window id here), for asking the system itself.
  virtual Result<uint64_t> native_window(const std::string& label) = 0;
  // Tells the last-window rule that a window with this label is still to come (the program does
  // not end while one is pending) or no longer is. Creating the window clears it.
  virtual void set_window_pending(const std::string& label, bool pending) = 0;

  // --- events to pages (the payload reaches listeners as this JSON value) ---
  virtual Status emit_all(const std::string& event, const Json& payload) = 0;
  virtual Status emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  // Listens to framework events inside the program ("deep-link://new-url"); runs on the GUI thread.
  virtual void listen(const std::string& event, std::function<void(const Json& payload)> handler) = 0;

  // --- threads ---
  virtual bool is_main_thread() const = 0;
  // Queues work on the GUI thread and returns at once.
  virtual void run_on_main(std::function<void()> work) = 0;
  // Runs work on the GUI thread and waits for its result; nothing when it did not finish in time.
  // Runs inline when called on the GUI thread.
  template <class F, class R = std::invoke_result_t<F>>
  std::optional<R> run_on_main_wait(F work, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    static_assert(!std::is_void_v<R>, "return a value (e.g. true) from the work");
    if (is_main_thread()) return work();
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    run_on_main([done, work = std::move(work)]() mutable { done->set_value(work()); });
    if (result.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return result.get();
  }
  // Runs a detached task on a worker thread (supervision loops, asynchronous commands).
  virtual void spawn(std::function<void()> task) = 0;

  // --- exit: every exit and restart goes through one path (ExitRequested, then the end) ---
  virtual void exit(int code) = 0;
  // Ends this instance and starts a new one with the same arguments.
  virtual void restart() = 0;
  // Ends (or restarts) with the extra work the request asks for; the first request wins. False when
  // another end was asked for first: this request's work never runs.
  virtual bool end(const ExitRequest& request) = 0;
  // True once the program has begun to end: supervision tasks stop, no new dialog opens.
  virtual bool ending() const = 0;
  // Stops `work` when the program ends and waits for it before the end goes on; when the program
  // is ending already, `work` is stopped at once.
  virtual void wait_on_exit(PendingWork work) = 0;

  // --- dialogs ---
  // A modal error message on the GUI thread; returns when the user has dismissed it.
  virtual void message_dialog(const std::string& title, const std::string& text) = 0;

  // --- child processes ---
  virtual Result<SpawnedChild> spawn_child(const ChildSpec& spec) = 0;

  // --- folders ---
  // The program's own folder ("veltrane-data" and the sidecar lie there).
  virtual std::filesystem::path resource_dir() const = 0;
  // The application data directory ($XDG_DATA_HOME/xyz.tindervex.veltrane); not created here.
  virtual Result<std::filesystem::path> data_dir() const = 0;
  // The log folder ($XDG_STATE_HOME/xyz.tindervex.veltrane/logs), made the user's alone; an error that
  // names the path, what is wrong and what to do when the state folder or it cannot be used.
  virtual Result<std::filesystem::path> log_dir() const = 0;

 private:
  mutable std::mutex state_mu_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace veltrane::fw
