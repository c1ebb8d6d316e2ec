// The bodies the framework calls to start, watch and reset the analysis service, and the start-up
// windows around them.
#include "backend/startup.h"

#include "backend/data_reset.h"
#include "backend/health_loop.h"
#include "backend/http_probe.h"
#include "backend/port_cleanup.h"
#include "backend/runtime_info.h"
#include "backend/seeding.h"
#include "backend/sidecar_watcher.h"
#include "backend/startup_script.h"
#include "backend/text.h"
#include "framework/own_folders.h"
#include "platform/processes.h"

namespace veltrane {
namespace backend {
namespace {

constexpr const char* kSidecarProgram = "veltrane-backend";
constexpr const char* kFatalDialogMarker = "fatal-dialog";

log::Level to_level(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return log::Level::Error;
    case LogLevel::Warn: return log::Level::Warn;
    case LogLevel::Info: return log::Level::Info;
    case LogLevel::Debug: return log::Level::Debug;
    case LogLevel::Trace: return log::Level::Trace;
  }
  return log::Level::Info;
}

void free_service_port(platform::Processes& processes) {
  SteadyClock clock;
  kill_stale_port_occupants(processes, clock, app_log());
}

// What the health loop reports, carried out on the application.
class AppStartupSink : public StartupSink {
 public:
  explicit AppStartupSink(fw::App& app) : app_(app) {}
  void splash_status(const std::string& text) override {
    static_cast<void>(app_.emit_all("splash:status", text));
  }
  void fatal(const std::string& title, const std::string& text) override {
    report_fatal_startup_error(app_, title, text);
  }
  void healthy(const std::string& url) override {
    if (auto state = app_.state<fw::BackendUrl>()) state->set(url);
    if (auto started = app_.state<ServiceStarted>()) started->healthy = true;
    fw::App& app = app_;
    app_.run_on_main([&app, url] { on_backend_healthy(app, url); });
  }

 private:
  fw::App& app_;
};

void health_loop(fw::App& app, HealthLoopOptions options) {
  options.stopped = [&app] { return app.ending(); };
  SteadyClock clock;
  AppStartupSink sink(app);
  const auto probe = make_http_probe();
  run_health_check_loop(options, clock, *probe, sink, app_log());
}

}  // namespace

Log app_log() {
  return [](LogLevel level, const std::string& text) { log::write(to_level(level), text); };
}

void report_fatal_startup_error(fw::App& app, const std::string& title, const std::string& text) {
  // The program is ending (a quit in the first seconds stops the service): nothing failed.
  if (app.ending()) return;
  log::error("FATAL: " + title + " \xE2\x80\x94 " + text);
  // Keeps the program up between the splash closing and the dialog opening.
  app.set_window_pending(kFatalDialogMarker, true);
  if (app.has_window("splash")) static_cast<void>(app.close_window("splash"));
  // The dialog blocks only its own task; the health loop and the sidecar watcher go on, so a
  // second failure may open a second dialog. Dismissing any of them ends the program.
  app.spawn([&app, title, text] {
    app.message_dialog(title, text);
    app.exit(1);
  });
}

void create_main_window(fw::App& app, const std::string& url) {
  fw::WindowOptions options;
  options.label = "main";
  options.url = "/control/";
  options.title = "Veltrane";
  options.size = QSize(1440, 900);
  options.min_size = QSize(1024, 700);
  options.centered = true;
  options.resizable = true;
  options.decorations = false;
  options.visible = false;
  options.startup_script = backend_url_script(url);
  if (const Status created = app.create_window(options); created) {
    log::info("Main window created (backend_url=" + url + ")");
  } else {
    log::error("Failed to create main window: " + created.error());
    // No main window will come: with the splash gone the last-window rule ends the program.
    app.set_window_pending("main", false);
  }
}

void close_splash_and_show_main(fw::App& app) {
  if (app.has_window("splash")) static_cast<void>(app.close_window("splash"));
  if (app.has_window("main")) {
    static_cast<void>(app.show_window("main"));
    static_cast<void>(app.focus_window("main"));
  }
}

void on_backend_healthy(fw::App& app, const std::string& url) {
  create_main_window(app, url);
  close_splash_and_show_main(app);
}

Status start_backend(fw::App& app, platform::Processes& processes) {
  free_service_port(processes);

  auto data_dir = app.data_dir();
  if (!data_dir)
    return fail("cannot use the data folder: " + data_dir.error() +
                ". Set XDG_DATA_HOME to a folder of your own, then start the program again.");
  const std::filesystem::path resources = app.resource_dir();
  // The service's files, runtime.json among them, are kept only where no other user could write or
  // replace them.
  if (Status own = fw::make_own_folder(*data_dir, fw::kDataFolder); !own) return own;

  seed_data_dir(resources, *data_dir, app_log(), platform::system_files(), platform::process_threads());

  fw::ChildSpec spec;
  spec.program = resources / kSidecarProgram;
  spec.own_group = true;
  // Spawned from the GUI thread, which lives as long as the program: the launcher ends itself when
  // the thread that started it ends (it asks the system to tell it), so never spawn it from a worker.
  spec.env = {{"PYTHONUTF8", "1"},
              {"PYTHONIOENCODING", "utf-8"},
              {"VELTRANE_DATA_DIR", utf8_lossy(data_dir->string())},
              {"VELTRANE_RESOURCES_DIR", utf8_lossy(resources.string())},
              {"ENABLE_VECTOR_SEARCH", "True"}};
  SteadyClock clock;
  const auto spawn_instant = clock.now();
  auto spawned = app.spawn_child(spec);
  if (!spawned)
    return fail("cannot start the analysis service's launcher: " + spawned.error() +
                ". Install the program again, then start it again.");

  auto sidecar = std::make_shared<fw::SidecarChild>();
  sidecar->child = std::move(spawned->child);
  app.manage(sidecar);
  auto started = app.manage(std::make_shared<ServiceStarted>());

  auto events = spawned->events;
  app.spawn([&app, events, spawn_instant, started] {
    SteadyClock watch_clock;
    SidecarWatcher watcher(
        watch_clock, spawn_instant, app_log(),
        [&app](const std::string& title, const std::string& text) { report_fatal_startup_error(app, title, text); },
        [started] { return started->healthy.load(); });
    while (auto event = events->next()) {
      switch (event->kind) {
        case fw::ChildEvent::Kind::Stdout: watcher.on_stdout(event->line); break;
        case fw::ChildEvent::Kind::Stderr: watcher.on_stderr(event->line); break;
        case fw::ChildEvent::Kind::Terminated: watcher.on_terminated(event->code, event->signal); return;
      }
    }
  });
  return Status::success();
}

Result<fw::Json> reset_app_data(fw::App& app, std::shared_ptr<platform::Processes> processes, const ResetRequest& request) {
  ResetSteps steps;
  steps.stop_sidecar = [&app] {
    auto state = app.state<fw::SidecarChild>();
    if (!state) return;
    std::lock_guard<std::mutex> lock(state->mu);
    if (!state->child) return;
    auto child = std::move(state->child);
    log::info("reset_app_data: stopping sidecar (pid " + std::to_string(child->pid()) + ")");
    static_cast<void>(child->kill());
  };
  steps.free_service_port = [processes] { free_service_port(*processes); };
  steps.data_dir = [&app](std::string& error) -> std::optional<std::filesystem::path> {
    auto dir = app.data_dir();
    if (dir) return *dir;
    error = dir.error();
    return std::nullopt;
  };
  // The pages' settings live in the engine's storage: cleared on the way out (the operator's saved
  // themes kept), or the engine's whole profile removed with everything else.
  fw::ExitRequest exit;
  exit.clear_page_settings = !request.wipe_all;
  exit.keep_page_settings = kKeptPageSettings;
  exit.remove_engine_data = request.wipe_all;
  // The first request to end decides: a reset asked for while another end is under way or already
  // asked for (tray "Quit", then "Reset" during the pages' closing hand-shake, or in the same turn)
  // would never run its work, so it answers that it did not.
  steps.quit = [&app, exit](std::function<void()> work) mutable {
    exit.after_pages = std::move(work);
    return app.end(exit);
  };
  steps.restart = [&app, exit](std::function<void()> work) mutable {
    exit.restart = true;
    exit.after_pages = std::move(work);
    return app.end(exit);
  };
  if (auto error = reset_app_data(request, steps, app_log())) return fail(*error);
  return fw::Json(nullptr);
}

Status start_backend(fw::App& app) { return start_backend(app, *platform::make_system_processes()); }

void discover_backend_url(fw::App& app, std::chrono::steady_clock::time_point shell_start) {
  if (app.is_main_thread()) {
    app.spawn([&app, shell_start] { discover_backend_url(app, shell_start); });
    return;
  }
  std::optional<std::filesystem::path> runtime_json;
  if (auto dir = app.data_dir()) runtime_json = *dir / kRuntimeFileName;
  SteadyClock clock;
  HealthLoopOptions options;
  options.initial_url = wait_for_runtime_json(runtime_json, clock, app_log());
  options.shell_start = shell_start;
  if (runtime_json) {
    options.reread_url = [path = *runtime_json] { return read_runtime_json(path); };
  }
  health_loop(app, std::move(options));
}

void run_dev_backend_health_check(fw::App& app, std::string url) {
  if (app.is_main_thread()) {
    app.spawn([&app, url] { run_dev_backend_health_check(app, url); });
    return;
  }
  HealthLoopOptions options;
  options.initial_url = std::move(url);
  health_loop(app, std::move(options));
}

Result<fw::Json> dismiss_splash(fw::App& app) {
  close_splash_and_show_main(app);
  return fw::Json(nullptr);
}

Result<fw::Json> reset_app_data(fw::App& app, bool wipe_models, bool wipe_all, bool quit) {
  return reset_app_data(app, platform::make_system_processes(), {wipe_models, wipe_all, quit});
}

}  // namespace backend
}  // namespace veltrane
