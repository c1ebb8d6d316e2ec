#pragma once
// The running application: the real App behind the handle, built by ApplicationBuilder
// (application_builder.h) with the compiled context and the plugins, run by run(), ended by
// complete_exit (end_of_run.h). Its windows see it as their WindowHost, the framework's commands
// and plugins as their PluginHost.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/context.h"
#include "framework/end_of_run.h"
#include "framework/plugin_host.h"
#include "framework/plugins.h"
#include "framework/window_host.h"
#include "framework/window_state.h"
#include "platform/ending_signals.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

class QWebEngineProfile;

namespace veltrane::fw {

class ExitRoad;
class HeapTrim;
class SingleInstance;
class WebWindow;

using SetupHook = std::function<Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

class Application : public QObject, public App, public WindowHost, public PluginHost {
  Q_OBJECT
 public:
  ~Application() override;

  // Creates the declared windows and calls the setup hook as the event loop starts, then runs the
  // loop; answers the exit code.
  int run(RunEventHandler on_run_event);
  // Valid once run() has returned.
  EndOfRun end_of_run();
  // Raises a framework event to the program's own listeners (not to pages).
  void raise(const std::string& event, const Json& payload);

  // WindowHost
  bool allow_close(WebWindow& window) override;
  void window_destroyed(const std::string& label, WebWindow* window) override;
  void page_load_started(const std::string& label) override;
  void page_loaded(const std::string& label, bool ok) override;
  void set_listening(const std::string& label, const std::string& event, bool on) override;
  void closing_answered(const std::string& label, const Json& token) override;
  void dispatch(const std::string& window, const std::string& command, Json args,
                std::function<void(Result<Json>)> respond) override;

  // PluginHost
  const config::AppContext& context() const override { return context_; }
  QObject& qobject() override { return *this; }
  void add_command(const std::string& name, FrameworkCommand command) override;
  WebWindow* window(const std::string& label) const override;
  const std::vector<std::string>& startup_deep_links() const override { return startup_links_; }
  std::vector<std::string> take_startup_notices() override;

  // App (and the calls the other two share with it)
  Status create_window(const WindowOptions& options) override;
  bool has_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status close_window(const std::string& label) override;
  Status set_fullscreen(const std::string& label, bool on) override;
  Result<bool> is_fullscreen(const std::string& label) override;
  Status set_decorations(const std::string& label, bool on) override;
  Status set_position(const std::string& label, QPoint logical) override;
  Status set_size(const std::string& label, QSize logical) override;
  Result<WindowGeometry> window_geometry(const std::string& label) override;
  Result<uint64_t> native_window(const std::string& label) override;
  void set_window_pending(const std::string& label, bool pending) override;
  Status emit_all(const std::string& event, const Json& payload) override;
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void listen(const std::string& event, std::function<void(const Json&)> handler) override;
  bool is_main_thread() const override;
  void run_on_main(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void exit(int code) override;
  void restart() override;
  bool end(const ExitRequest& request) override;
  bool ending() const override;
  void wait_on_exit(PendingWork work) override;
  void message_dialog(const std::string& title, const std::string& text) override;
  Result<SpawnedChild> spawn_child(const ChildSpec& spec) override;
  std::filesystem::path resource_dir() const override;
  Result<std::filesystem::path> data_dir() const override;
  Result<std::filesystem::path> log_dir() const override;

 private:
  friend class ApplicationBuilder;
  Application(const config::AppContext& context, platform::Memory& memory, platform::EndingSignals& ending_signals,
              platform::Keyboard& keyboard);

  // Runs window work on the GUI thread and waits; the error when the window does not exist.
  template <class R, class F>
  Result<R> on_window(const std::string& label, F work);
  Status on_window_status(const std::string& label, std::function<void(WebWindow&)> work);
  void begin_exit(const ExitRequest& request, bool closing_main = false);
  void check_last_window();
  void show_setup_failure(const std::string& error);
  void deliver_event(WebWindow& window, const std::string& event, const std::string& payload_text);
  void on_second_launch(const std::vector<std::string>& args, const std::string& cwd);
  std::vector<std::string> deep_links_in(const std::vector<std::string>& args) const;
  // The state folder (none: nothing is kept between runs), the notices the previous run left there,
  // the exit road and the engine's profile.
  void open_engine(const std::optional<std::filesystem::path>& state);

  config::AppContext context_;
  platform::EndingSignals& ending_signals_;
  HeapTrim* heap_trim_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::string, QPointer<WebWindow>> windows_;
  std::set<std::string> pending_windows_;
  std::map<std::string, FrameworkCommand> commands_;
  std::map<std::string, std::vector<std::function<void(const Json&)>>> listeners_;
  // Events each window's page listens to (as the page API reports them).
  std::map<std::string, std::set<std::string>> listened_;
  QThreadPool pool_;
  CommandHandler command_handler_;
  SetupHook setup_;
  std::string setup_failure_title_;
  RunEventHandler on_run_event_;
  SecondaryInstanceHandler on_secondary_;
  SingleInstance* single_instance_ = nullptr;
  ExitRoad* exit_road_ = nullptr;
  std::unique_ptr<WindowStateStore> window_state_;
  std::vector<std::string> startup_links_;
  // The command line as the process received it (program first), for a restart.
  std::vector<std::string> launch_args_;
  std::vector<std::string> startup_notices_;
  std::filesystem::path state_dir_;
  // Why the state folder is not used (its path unknown, or refused).
  std::string state_error_;
  int dialogs_open_ = 0;
  bool running_ = false;
  std::atomic<bool> loop_ended_{false};
  // The end asked for through end() while its turn on the GUI thread is still to come: it was asked
  // for first, so it is the end that begins, whatever begins the exit meanwhile.
  mutable std::mutex asked_mu_;
  std::optional<ExitRequest> asked_;
  bool tasks_finished_ = true;
};

}  // namespace veltrane::fw
