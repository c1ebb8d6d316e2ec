#pragma once
// The running application: the real App behind the handle, built by ApplicationBuilder with the
// compiled context and the plugins, run by run().
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/context.h"
#include "framework/app.h"
#include "framework/invocation.h"
#include "framework/window_state.h"

class QApplication;
class QWebEngineProfile;

namespace veltrane::fw {

class AssetSchemeHandler;
class SingleInstance;
class WebWindow;

using SetupHook = std::function<Status(App&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
// A second launch's arguments (program path first) and working directory.
using SecondaryInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;
// A framework command ("area|command"), called on the GUI thread after the access rules passed.
using FrameworkCommand = std::function<void(const Invocation&, WebWindow& caller)>;

class Application : public QObject, public App {
  Q_OBJECT
 public:
  ~Application() override;

  // Creates the declared windows and calls the setup hook as the event loop starts, then runs the
  // loop; answers the exit code.
  int run(RunEventHandler on_run_event);

  const config::AppContext& context() const { return context_; }
  // Adds (or replaces) a framework command; plugins register theirs this way.
  void add_command(const std::string& name, FrameworkCommand command);
  // Raises a framework event to the program's own listeners (not to pages).
  void raise(const std::string& event, const Json& payload);
  // The deep links this instance was started with.
  const std::vector<std::string>& startup_deep_links() const { return startup_links_; }

  // From the page bridge (GUI thread).
  void dispatch(const std::string& window, const std::string& command, Json args,
                std::function<void(Result<Json>)> respond);
  // From the windows (GUI thread).
  void on_close_requested(WebWindow& window);
  void on_window_destroyed(const std::string& label, WebWindow* window);
  WebWindow* window(const std::string& label) const;

  // App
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
  void set_window_pending(const std::string& label, bool pending) override;
  Status emit_all(const std::string& event, const Json& payload) override;
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void listen(const std::string& event, std::function<void(const Json&)> handler) override;
  bool is_main_thread() const override;
  void run_on_main(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void exit(int code) override;
  void restart() override;
  void message_dialog(const std::string& title, const std::string& text) override;
  Result<SpawnedChild> spawn_child(const ChildSpec& spec) override;
  std::filesystem::path resource_dir() const override;
  Result<std::filesystem::path> data_dir() const override;
  Result<std::filesystem::path> log_dir() const override;

 private:
  friend class ApplicationBuilder;
  explicit Application(const config::AppContext& context);

  // Runs window work on the GUI thread and waits; the error when the window does not exist.
  template <class R, class F>
  Result<R> on_window(const std::string& label, F work);
  Status on_window_status(const std::string& label, std::function<void(WebWindow&)> work);
  void request_exit(int code, bool restart);
  void check_last_window();
  void deliver_event(WebWindow& window, const std::string& event, const std::string& payload_text);
  void on_second_launch(const std::vector<std::string>& args, const std::string& cwd);
  std::vector<std::string> deep_links_in(const std::vector<std::string>& args) const;
  void register_builtin_commands();
  void register_updater_commands();

  config::AppContext context_;
  QWebEngineProfile* profile_ = nullptr;
  AssetSchemeHandler* scheme_handler_ = nullptr;
  std::map<std::string, QPointer<WebWindow>> windows_;
  std::set<std::string> pending_windows_;
  std::map<std::string, FrameworkCommand> commands_;
  std::map<std::string, std::vector<std::function<void(const Json&)>>> listeners_;
  QThreadPool pool_;
  CommandHandler command_handler_;
  SetupHook setup_;
  RunEventHandler on_run_event_;
  SecondaryInstanceHandler on_secondary_;
  SingleInstance* single_instance_ = nullptr;
  std::unique_ptr<WindowStateStore> window_state_;
  std::vector<std::string> startup_links_;
  int dialogs_open_ = 0;
  bool exiting_ = false;
  bool restart_ = false;
  bool running_ = false;
};

// Builds the application: plugins in the order they are added, the command table, managed state
// and the setup hook.
class ApplicationBuilder {
 public:
  // A second launch hands its arguments to the running instance (deep links first to the
  // deep-link plugin, then the callback) and ends.
  ApplicationBuilder& single_instance(SecondaryInstanceHandler on_secondary);
  ApplicationBuilder& child_processes();
  ApplicationBuilder& deep_link();
  ApplicationBuilder& dialog();
  ApplicationBuilder& updater();
  ApplicationBuilder& process();
  // Saves and restores size, position, maximized, visible, decorations and full screen of every
  // window except the denied labels.
  ApplicationBuilder& window_state(std::vector<std::string> deny);
  ApplicationBuilder& invoke_handler(CommandHandler handler);
  template <class T>
  ApplicationBuilder& manage(std::shared_ptr<T> value) {
    managed_.push_back([value](App& app) { app.manage(value); });
    return *this;
  }
  ApplicationBuilder& setup(SetupHook hook);
  const std::vector<std::string>& plugins() const { return plugins_; }

  // Null when this launch handed its arguments to a running instance (the caller then ends with
  // code 0). Creates the QApplication from argc/argv on first use.
  std::unique_ptr<Application> build(const config::AppContext& context, int& argc, char** argv);

 private:
  std::vector<std::string> plugins_;
  SecondaryInstanceHandler on_secondary_;
  std::vector<std::string> window_state_deny_;
  CommandHandler handler_;
  SetupHook setup_;
  std::vector<std::function<void(App&)>> managed_;
};

}  // namespace veltrane::fw
