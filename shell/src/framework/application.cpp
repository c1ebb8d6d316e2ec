#include "framework/application.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <atomic>
#include <future>
#include <iostream>

#include "framework/asset_scheme.h"
#include "framework/bridge.h"
#include "framework/child_processes.h"
#include "framework/downloads.h"
#include "framework/paths.h"
#include "framework/print_document.h"
#include "framework/single_instance.h"
#include "framework/web_window.h"

namespace veltrane::fw {

namespace {

Error no_window(const std::string& label) { return fail("no window labelled '" + label + "'"); }

SavedWindowState capture_state(const WebWindow& w) {
  SavedWindowState s;
  s.maximized = w.isMaximized();
  s.fullscreen = w.isFullScreen();
  s.geometry = (s.maximized || s.fullscreen) ? w.normalGeometry() : w.geometry();
  s.visible = w.isVisible();
  s.decorations = w.decorated();
  return s;
}

bool on_some_screen(const QRect& r) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().intersects(r)) return true;
  return false;
}

}  // namespace

Application::Application(const config::AppContext& context) : context_(context) {
  pool_.setMaxThreadCount(64);
  pool_.setExpiryTimeout(30000);
}

Application::~Application() = default;

// ---------------------------------------------------------------- running

int Application::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  QTimer::singleShot(0, this, [this] {
    running_ = true;
    for (const config::DeclaredWindow& d : context_.windows) {
      WindowOptions o;
      o.label = d.label;
      o.url = d.page;
      o.title = d.title;
      o.size = QSize(d.width, d.height);
      o.centered = d.centered;
      o.resizable = d.resizable;
      o.decorations = d.decorations;
      o.transparent = d.transparent;
      o.visible = d.visible;
      o.focus = d.focus;
      if (Status s = create_window(o); !s) log::error("could not create the window '" + d.label + "': " + s.error());
    }
    if (setup_) {
      Status s = setup_(*this);
      if (!s) {
        std::cerr << "Failed to setup app: " << s.error() << std::endl;
        log::error("Failed to setup app: " + s.error());
        request_exit(1, false);
        return;
      }
    }
    if (!startup_links_.empty()) raise("deep-link://new-url", Json(startup_links_));
    check_last_window();
  });
  const int code = QApplication::exec();

  // Pages go before the profile they belong to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (auto& [label, w] : std::map<std::string, QPointer<WebWindow>>(windows_))
    if (w) delete w.data();
  windows_.clear();
  delete profile_;
  profile_ = nullptr;
  if (restart_) {
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args))
      log::error("could not start the new instance");
  }
  return code;
}

void Application::request_exit(int code, bool restart) {
  if (!is_main_thread()) {
    run_on_main([this, code, restart] { request_exit(code, restart); });
    return;
  }
  if (exiting_) return;
  exiting_ = true;
  log::info(restart ? "restart requested" : "exit requested (code " + std::to_string(code) + ")");
  if (on_run_event_) on_run_event_(*this, RunEvent{RunEvent::Kind::ExitRequested, {}, code, restart});
  if (window_state_) {
    for (auto& [label, w] : windows_)
      if (w) window_state_->put(label, capture_state(*w));
    window_state_->save();
  }
  if (restart) {
    // The new instance must not find this one's server, or it would hand its arguments over and end.
    if (single_instance_) single_instance_->release();
    restart_ = true;  // the new instance starts once this one has let go of its pages and profile
  }
  for (auto& [label, w] : std::map<std::string, QPointer<WebWindow>>(windows_))
    if (w) w->close_for_exit();
  QCoreApplication::exit(code);
}

void Application::exit(int code) {
  QMetaObject::invokeMethod(this, [this, code] { request_exit(code, false); }, Qt::QueuedConnection);
}

void Application::restart() {
  QMetaObject::invokeMethod(this, [this] { request_exit(0, true); }, Qt::QueuedConnection);
}

// The program ends when its last window has closed, unless a window is still to come.
void Application::check_last_window() {
  if (!running_ || exiting_ || !windows_.empty() || !pending_windows_.empty() || dialogs_open_ > 0) return;
  log::info("the last window has closed");
  request_exit(0, false);
}

void Application::set_window_pending(const std::string& label, bool pending) {
  run_on_main([this, label, pending] {
    if (pending) pending_windows_.insert(label);
    else pending_windows_.erase(label);
    check_last_window();
  });
}

// ---------------------------------------------------------------- windows

WebWindow* Application::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

Status Application::create_window(const WindowOptions& options) {
  auto r = run_on_main_wait([this, options]() -> Status {
    if (exiting_) return fail("the program is ending");
    if (options.label.empty()) return fail("a window needs a label");
    if (window(options.label)) return fail("a window labelled '" + options.label + "' already exists");
    auto* w = new WebWindow(*this, options, profile_);
    windows_[options.label] = w;
    pending_windows_.erase(options.label);
    if (!context_.default_icon_png.empty()) {
      QPixmap icon;
      icon.loadFromData(reinterpret_cast<const uchar*>(context_.default_icon_png.data()),
                        static_cast<uint>(context_.default_icon_png.size()), "PNG");
      w->setWindowIcon(icon);
    }
    bool visible = options.visible, fullscreen = options.fullscreen, maximized = false;
    if (auto saved = window_state_ ? window_state_->get(options.label) : std::nullopt) {
      if (on_some_screen(saved->geometry)) {
        if (options.resizable) w->setGeometry(saved->geometry);
        else w->move(saved->geometry.topLeft());
      }
      w->set_decorated(saved->decorations);
      visible = saved->visible;
      fullscreen = saved->fullscreen;
      maximized = saved->maximized;
    }
    if (visible) {
      if (fullscreen) w->showFullScreen();
      else if (maximized) w->showMaximized();
      else w->show();
      if (options.focus) {
        w->raise();
        w->activateWindow();
      }
    }
    return {};
  });
  if (!r) return fail("creating the window '" + options.label + "' timed out");
  return *r;
}

bool Application::has_window(const std::string& label) {
  return run_on_main_wait([this, label] { return window(label) != nullptr; }).value_or(false);
}

std::vector<std::string> Application::window_labels() {
  return run_on_main_wait([this] {
           std::vector<std::string> out;
           for (auto& [label, w] : windows_)
             if (w) out.push_back(label);
           return out;
         })
      .value_or(std::vector<std::string>{});
}

template <class R, class F>
Result<R> Application::on_window(const std::string& label, F work) {
  auto r = run_on_main_wait([this, label, work]() -> Result<R> {
    WebWindow* w = window(label);
    if (!w) return no_window(label);
    return work(*w);
  });
  if (!r) return fail("the window operation on '" + label + "' timed out");
  return *r;
}

Status Application::on_window_status(const std::string& label, std::function<void(WebWindow&)> work) {
  auto r = on_window<bool>(label, [work](WebWindow& w) {
    work(w);
    return true;
  });
  if (!r) return Error{r.error()};
  return {};
}

Status Application::show_window(const std::string& label) {
  return on_window_status(label, [](WebWindow& w) {
    if (w.isMinimized()) w.showNormal();
    else w.show();
  });
}

Status Application::hide_window(const std::string& label) {
  return on_window_status(label, [](WebWindow& w) { w.hide(); });
}

Status Application::focus_window(const std::string& label) {
  return on_window_status(label, [](WebWindow& w) {
    w.raise();
    w.activateWindow();
  });
}

Status Application::close_window(const std::string& label) {
  // Queued, so a window may be closed from its own page's call.
  return on_window_status(label, [](WebWindow& w) {
    QPointer<WebWindow> p(&w);
    QTimer::singleShot(0, &w, [p] {
      if (p) p->close();
    });
  });
}

Status Application::set_fullscreen(const std::string& label, bool on) {
  return on_window_status(label, [on](WebWindow& w) { w.set_fullscreen(on); });
}

Result<bool> Application::is_fullscreen(const std::string& label) {
  return on_window<bool>(label, [](WebWindow& w) { return w.isFullScreen(); });
}

Status Application::set_decorations(const std::string& label, bool on) {
  return on_window_status(label, [on](WebWindow& w) { w.set_decorated(on); });
}

Status Application::set_position(const std::string& label, QPoint logical) {
  return on_window_status(label, [logical](WebWindow& w) { w.move(logical); });
}

Status Application::set_size(const std::string& label, QSize logical) {
  return on_window_status(label, [logical](WebWindow& w) {
    if (w.resizable()) w.resize(logical);
    else w.setFixedSize(logical);
  });
}

Result<WindowGeometry> Application::window_geometry(const std::string& label) {
  return on_window<WindowGeometry>(label, [](WebWindow& w) {
    WindowGeometry g;
    g.frame = w.frameGeometry();
    if (QScreen* s = w.screen()) {
      g.screen_name = s->name().toStdString();
      g.screen_geometry = s->geometry();
      g.scale = s->devicePixelRatio();
    }
    g.visible = w.isVisible();
    g.fullscreen = w.isFullScreen();
    g.maximized = w.isMaximized();
    g.minimized = w.isMinimized();
    g.decorations = w.decorated();
    return g;
  });
}

void Application::on_close_requested(WebWindow& w) {
  if (window_state_ && window_state_->tracks(w.label())) {
    window_state_->put(w.label(), capture_state(w));
    window_state_->save();
  }
  if (on_run_event_) on_run_event_(*this, RunEvent{RunEvent::Kind::CloseRequested, w.label(), 0, false});
}

void Application::on_window_destroyed(const std::string& label, WebWindow* w) {
  auto it = windows_.find(label);
  if (it != windows_.end() && (it->second.isNull() || it->second.data() == w)) windows_.erase(it);
  QTimer::singleShot(0, this, [this] { check_last_window(); });
}

// ---------------------------------------------------------------- events

void Application::deliver_event(WebWindow& w, const std::string& event, const std::string& payload_text) {
  if (Bridge* b = w.bridge()) b->send_event(QString::fromStdString(event), QString::fromStdString(payload_text));
}

Status Application::emit_all(const std::string& event, const Json& payload) {
  run_on_main([this, event, text = payload.dump(), payload] {
    for (auto& [label, w] : windows_)
      if (w) deliver_event(*w, event, text);
    raise(event, payload);
  });
  return {};
}

Status Application::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  return on_window_status(label, [this, event, text = payload.dump()](WebWindow& w) { deliver_event(w, event, text); });
}

void Application::listen(const std::string& event, std::function<void(const Json&)> handler) {
  run_on_main([this, event, handler = std::move(handler)]() mutable { listeners_[event].push_back(std::move(handler)); });
}

void Application::raise(const std::string& event, const Json& payload) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  for (auto& handler : std::vector<std::function<void(const Json&)>>(it->second)) handler(payload);
}

// ---------------------------------------------------------------- threads, dialogs, processes, folders

bool Application::is_main_thread() const { return QThread::currentThread() == thread(); }

void Application::run_on_main(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void Application::spawn(std::function<void()> task) { pool_.start(std::move(task)); }

void Application::message_dialog(const std::string& title, const std::string& text) {
  auto show = [this, title, text] {
    ++dialogs_open_;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
    --dialogs_open_;
    return true;
  };
  if (is_main_thread()) {
    show();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  run_on_main([done, show] {
    show();
    done->set_value();
  });
  finished.wait();
}

Result<SpawnedChild> Application::spawn_child(const ChildSpec& spec) { return spawn_child_process(spec); }

std::filesystem::path Application::resource_dir() const {
  return QCoreApplication::applicationDirPath().toStdString();
}

Result<std::filesystem::path> Application::data_dir() const { return app_data_dir(context_.identifier); }

Result<std::filesystem::path> Application::log_dir() const {
  auto state = app_state_dir(context_.identifier);
  if (!state) return state;
  return *state / "logs";
}

// ---------------------------------------------------------------- commands

void Application::add_command(const std::string& name, FrameworkCommand command) {
  commands_[name] = std::move(command);
}

void Application::dispatch(const std::string& window_label, const std::string& command, Json args,
                           std::function<void(Result<Json>)> respond) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Invocation call{*this, window_label, command, std::move(args), [answered, respond](Result<Json> r) {
                    if (!answered->exchange(true)) respond(std::move(r));
                  }};
  if (command.find('|') != std::string::npos) {
    if (!context_.access || !context_.access->allows(window_label, command)) {
      call.reject("command " + command + " is not allowed in the window '" + window_label + "'");
      return;
    }
    auto it = commands_.find(command);
    WebWindow* caller = window(window_label);
    if (it == commands_.end() || !caller) {
      call.reject("command " + command + " is not supported by this program");
      return;
    }
    it->second(call, *caller);
    return;
  }
  if (!command_handler_ || !command_handler_(call)) call.reject("unknown command " + command);
}

// ---------------------------------------------------------------- single instance and deep links

std::vector<std::string> Application::deep_links_in(const std::vector<std::string>& args) const {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    QUrl url(QString::fromStdString(args[i]), QUrl::StrictMode);
    if (!url.isValid()) continue;
    for (const std::string& scheme : context_.deep_link_schemes)
      if (url.scheme().toStdString() == scheme) links.push_back(args[i]);
  }
  return links;
}

void Application::on_second_launch(const std::vector<std::string>& args, const std::string& cwd) {
  if (auto links = deep_links_in(args); !links.empty()) raise("deep-link://new-url", Json(links));
  if (on_secondary_) on_secondary_(*this, args, cwd);
}

// ---------------------------------------------------------------- builder

ApplicationBuilder& ApplicationBuilder::single_instance(SecondaryInstanceHandler on_secondary) {
  plugins_.push_back("single-instance");
  on_secondary_ = std::move(on_secondary);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::child_processes() {
  plugins_.push_back("shell");
  return *this;
}
ApplicationBuilder& ApplicationBuilder::deep_link() {
  plugins_.push_back("deep-link");
  return *this;
}
ApplicationBuilder& ApplicationBuilder::dialog() {
  plugins_.push_back("dialog");
  return *this;
}
ApplicationBuilder& ApplicationBuilder::updater() {
  plugins_.push_back("updater");
  return *this;
}
ApplicationBuilder& ApplicationBuilder::process() {
  plugins_.push_back("process");
  return *this;
}
ApplicationBuilder& ApplicationBuilder::window_state(std::vector<std::string> deny) {
  plugins_.push_back("window-state");
  window_state_deny_ = std::move(deny);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}
ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

namespace {
bool has_plugin(const std::vector<std::string>& plugins, const char* name) {
  return std::find(plugins.begin(), plugins.end(), name) != plugins.end();
}
}  // namespace

std::unique_ptr<Application> ApplicationBuilder::build(const config::AppContext& context, int& argc, char** argv) {
  if (!qApp) {
    QCoreApplication::setApplicationName(QString::fromStdString(context.product_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(context.version));
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  std::vector<std::string> args;
  for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());

  const bool single = has_plugin(plugins_, "single-instance");
  if (single && SingleInstance::hand_over(context.identifier, args, QDir::currentPath().toStdString()))
    return nullptr;

  std::unique_ptr<Application> app(new Application(context));
  app->command_handler_ = handler_;
  app->setup_ = setup_;
  app->on_secondary_ = on_secondary_;
  for (auto& apply : managed_) apply(*app);

  if (single) {
    Application* a = app.get();
    a->single_instance_ = new SingleInstance(
        context.identifier, [a](const std::vector<std::string>& args, const std::string& cwd) { a->on_second_launch(args, cwd); }, a);
  }
  if (has_plugin(plugins_, "deep-link")) app->startup_links_ = app->deep_links_in(args);

  auto state = app_state_dir(context.identifier);
  app->profile_ = new QWebEngineProfile(QStringLiteral("veltrane"));
  if (state) {
    app->profile_->setPersistentStoragePath(QString::fromStdString((*state / "webengine").string()));
    app->profile_->setCachePath(QString::fromStdString((*state / "webengine-cache").string()));
  }
  app->scheme_handler_ = new AssetSchemeHandler(*context.assets, app.get());
  app->profile_->installUrlSchemeHandler(kPageScheme, app->scheme_handler_);
  if (has_plugin(plugins_, "window-state") && state)
    app->window_state_ = std::make_unique<WindowStateStore>(*state / "window-state.json", window_state_deny_);
  app->register_builtin_commands();
  install_download_handler(*app, app->profile_);
  register_print_command(*app, app->profile_);
  if (has_plugin(plugins_, "updater")) app->register_updater_commands();
  return app;
}

}  // namespace veltrane::fw
