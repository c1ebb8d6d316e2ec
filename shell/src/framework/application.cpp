/*
 * Runs the App on Qt: windows are kept by label, spawned tasks run in a thread pool, and the web
 * engine profile and the exit road are owned here. Calls from other threads are carried to the GUI
 * thread by run_on_main or run_on_main_wait, and windows_, pending_windows_, listened_ and
 * listeners_ are only touched there. exit_road_ and profile_ are made by open_engine and are
 * dereferenced by end, ending and create_window, so open_engine comes first. Every end goes
 * through end or begin_exit to the exit road; once the event loop returns, run lets the tasks end,
 * deletes the windows and only then the profile.
 */
#include "framework/application.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <cctype>
#include <future>
#include <iostream>

#include "framework/asset_scheme.h"
#include "framework/bridge.h"
#include "framework/child_processes.h"
#include "framework/error_dialog.h"
#include "framework/exit_road.h"
#include "framework/heap_trim.h"
#include "framework/held_keys.h"
#include "framework/own_folders.h"
#include "framework/paths.h"
#include "framework/single_instance.h"
#include "framework/url_text.h"
#include "framework/web_window.h"
#include "platform/ending_signals.h"

namespace veltrane::fw {

namespace {

Error no_window(const std::string& label) { return fail("no window labelled '" + label + "'"); }

// Left by an exit whose clearing of the pages' settings did not finish; read by the next start.
constexpr const char* kSettingsNotice = "settings-not-cleared";

// A saved rectangle is reused only when it overlaps a current screen, so a window saved on a
// monitor that is gone opens at its default place instead.
bool on_some_screen(const QRect& r) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().intersects(r)) return true;
  return false;
}

}  // namespace

Application::Application(const config::AppContext& context, platform::Memory& memory,
                         platform::EndingSignals& ending_signals, platform::Keyboard& keyboard)
    : context_(context), ending_signals_(ending_signals), heap_trim_(new HeapTrim(memory, this)) {
  // Both helpers are parented to the application, so they live as long as it does.
  qApp->installEventFilter(new HeldKeys(keyboard, this));
  // Supervision loops each hold a thread for a long time; a task spawned while 64 run waits in the
  // pool's queue, and idle threads are let go after 30 seconds.
  pool_.setMaxThreadCount(64);
  pool_.setExpiryTimeout(30000);
}

Application::~Application() = default;

// ---------------------------------------------------------------- running

int Application::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // A signal starts the road directly with an empty request; begin_exit still prefers a request
  // that end stored first.
  ending_signals_.watch(this, [this](int signal) {
    log::info("signal " + std::to_string(signal) + " received: ending");
    begin_exit(ExitRequest{});
  });
  // Runs once the event loop is up; running_ is set first because check_last_window does nothing
  // before it, so no window closing earlier can end the program.
  QTimer::singleShot(0, this, [this] {
    running_ = true;
    for (const config::DeclaredWindow& d : context_.windows) {
      WindowOptions o;
      // Copies only the WindowFlags part of the declared window into the options.
      static_cast<WindowFlags&>(o) = d;
      o.label = d.label;
      o.url = d.page;
      o.title = d.title;
      o.size = QSize(d.width, d.height);
      // A window that cannot be created is logged and the others are still made.
      if (Status s = create_window(o); !s) log::error("could not create the window '" + d.label + "': " + s.error());
    }
    if (setup_) {
      Status s = setup_(*this);
      if (!s) {
        std::cerr << "Failed to setup app: " << s.error() << std::endl;
        log::error("Failed to setup app: " + s.error());
        // The dialog returns only once dismissed, so the exit with code 1 starts afterwards.
        show_setup_failure(s.error());
        begin_exit(ExitRequest{1});
        return;
      }
    }
    // Links from the first launch are raised after setup so that listeners added in the setup hook
    // receive them.
    if (!startup_links_.empty()) raise("deep-link://new-url", Json(startup_links_));
    // With no declared window and none pending, the program ends here.
    check_last_window();
  });
  const int code = QApplication::exec();
  // From now on end refuses, ending reports true and message_dialog stops waiting.
  loop_ended_ = true;
  // Later launches wait for the lock from now on, which is let go once the engine has shut down.
  if (single_instance_) single_instance_->stop_answering();

  // Work queued for the GUI thread (a dialog a task waits for) is let go, then the supervision
  // tasks end: they hold the application.
  QCoreApplication::sendPostedEvents();
  // Waits at most 4 seconds; tasks_finished_ records whether every task ended.
  tasks_finished_ = pool_.waitForDone(4000);
  if (!tasks_finished_) log::warn("a supervision task did not end in time");

  // Pages go before the profile they belong to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A copy is walked so that erasing from windows_ while a window is deleted cannot disturb the
  // loop.
  for (auto& [label, w] : std::map<std::string, QPointer<WebWindow>>(windows_))
    if (w) delete w.data();
  windows_.clear();
  // Deferred deletions are flushed after the pages and again after the profile, so nothing of a
  // page outlives the profile it belongs to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete profile_;
  profile_ = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return code;
}

void Application::exit(int code) { end(ExitRequest{code}); }

void Application::restart() {
  ExitRequest r;
  r.restart = true;
  end(r);
}

// The first request wins: a stored request, an ended loop or a road already under way makes this
// return false. begin_exit is queued even on the GUI thread, so the caller returns before the exit
// starts.
bool Application::end(const ExitRequest& request) {
  {
    std::lock_guard<std::mutex> lock(asked_mu_);
    if (asked_ || loop_ended_ || exit_road_->ending()) return false;
    asked_ = request;
  }
  QMetaObject::invokeMethod(this, [this, request] { begin_exit(request); }, Qt::QueuedConnection);
  return true;
}

bool Application::ending() const {
  std::lock_guard<std::mutex> lock(asked_mu_);
  // Also true when the road began from a signal or the last-window rule, which store no request.
  return asked_.has_value() || loop_ended_ || exit_road_->ending();
}

void Application::wait_on_exit(PendingWork work) {
  run_on_main([this, work = std::move(work)]() mutable { exit_road_->wait_on_exit(std::move(work)); });
}

// Off the GUI thread the call is re-posted there. A request stored by end replaces the one given,
// so a restart asked for earlier is not turned into a plain exit by a later close of the last
// window.
void Application::begin_exit(const ExitRequest& request, bool closing_main) {
  if (!is_main_thread()) {
    run_on_main([this, request, closing_main] { begin_exit(request, closing_main); });
    return;
  }
  ExitRequest first = request;
  {
    std::lock_guard<std::mutex> lock(asked_mu_);
    if (asked_) first = *asked_;
  }
  exit_road_->begin(first, closing_main);
}

// Started from a desktop menu, standard error is seen by no one: the reason is shown as well, with
// the windows out of its way, and the program ends once it is dismissed.
void Application::show_setup_failure(const std::string& error) {
  // Nothing is shown without a configured title. The first letter is raised, so "could not …"
  // reads "Could not …", and dialogs_open_ keeps the last-window rule from ending the program
  // while the box is up.
  if (setup_failure_title_.empty()) return;
  for (auto& [label, w] : windows_)
    if (w) w->hide();
  std::string text = error;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  ++dialogs_open_;
  show_error_where_seen(setup_failure_title_, text);
  --dialogs_open_;
}

// The program ends when its last window has closed, unless a window is still to come.
void Application::check_last_window() {
  // Any open window, pending label or open dialog, or a road already under way, keeps the program
  // running.
  if (!running_ || exit_road_->underway() || !windows_.empty() || !pending_windows_.empty() || dialogs_open_ > 0)
    return;
  log::info("the last window has closed");
  begin_exit(ExitRequest{});
}

void Application::set_window_pending(const std::string& label, bool pending) {
  run_on_main([this, label, pending] {
    // Clearing the last pending label while no window is open ends the program.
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
  // On timeout the work stays queued and can still create the window after this error is returned.
  auto r = run_on_main_wait([this, options]() -> Status {
    if (exit_road_->underway()) return fail("the program is ending");
    if (options.label.empty()) return fail("a window needs a label");
    if (window(options.label)) return fail("a window labelled '" + options.label + "' already exists");
    // Only the path is looked up among the assets, so a query such as "?session=AB12CD" does not
    // affect it.
    const QString path = page_url(QString::fromStdString(options.url)).path();
    if (context_.assets && !config::resolve_asset(*context_.assets, path.toStdString()))
      return fail("the program has no page " + options.url);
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
    // Saved state overrides the options' visibility and fullscreen; a window that is not resizable
    // keeps its size and is only moved.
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
    // Fullscreen wins over maximized when both were saved.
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
  // A timeout reads as no window.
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
  // The window is looked up inside the GUI-thread work, so one closed meanwhile gives "no window"
  // rather than a stale pointer.
  auto r = run_on_main_wait([this, label, work]() -> Result<R> {
    WebWindow* w = window(label);
    if (!w) return no_window(label);
    return work(*w);
  });
  if (!r) return fail("the window operation on '" + label + "' timed out");
  return *r;
}

Status Application::on_window_status(const std::string& label, std::function<void(WebWindow&)> work) {
  // The work returns true because run_on_main_wait refuses work that returns nothing.
  auto r = on_window<bool>(label, [work](WebWindow& w) {
    work(w);
    return true;
  });
  if (!r) return Error{r.error()};
  return {};
}

Status Application::show_window(const std::string& label) {
  return on_window_status(label, [](WebWindow& w) {
    // A minimized window is restored with showNormal, since show alone leaves it minimized.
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
  return on_window_status(label, [](WebWindow& w) { w.request_close(); });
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
    // A window that is not resizable is pinned to the new size instead of resized.
    if (w.resizable()) w.resize(logical);
    else w.setFixedSize(logical);
  });
}

Result<uint64_t> Application::native_window(const std::string& label) {
  return on_window<uint64_t>(label, [](WebWindow& w) { return static_cast<uint64_t>(w.winId()); });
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

bool Application::allow_close(WebWindow& w) {
  // The road closes every window itself once the pages have answered; another close meanwhile
  // (a second click, a page's own) changes nothing.
  if (exit_road_->underway()) return false;
  // Closing "main" ends the program whatever else is open; so does closing the last window.
  bool last = running_ && pending_windows_.empty() && dialogs_open_ == 0;
  // A window that has already asked to close does not count as open, so closing two windows in a
  // row still ends the program on the second.
  for (const auto& [label, other] : windows_)
    if (other && other.data() != &w && !other->close_requested()) last = false;
  // Returning false keeps the window open; the road closes it once the pages have answered.
  // closing_main tells the road that "main" was closed.
  if (w.label() == "main" || last) {
    begin_exit(ExitRequest{}, w.label() == "main");
    return false;
  }
  // The window's state is saved at once, before the window goes away.
  if (window_state_ && window_state_->tracks(w.label())) {
    window_state_->put(w.label(), w.saved_state());
    window_state_->save();
  }
  if (on_run_event_) on_run_event_(*this, RunEvent{RunEvent::Kind::CloseRequested, w.label(), 0, false});
  return true;
}

void Application::window_destroyed(const std::string& label, WebWindow* w) {
  auto it = windows_.find(label);
  // The entry is erased only when it is null or this very window, so a newer window under the same
  // label is not dropped.
  if (it != windows_.end() && (it->second.isNull() || it->second.data() == w)) {
    windows_.erase(it);
    listened_.erase(label);
    exit_road_->window_gone(label);
  }
  // The last-window check waits for the next loop turn, after the destruction has finished.
  QTimer::singleShot(0, this, [this] { check_last_window(); });
}

// A new document must announce again which events it listens to.
void Application::page_load_started(const std::string& label) { listened_.erase(label); }

void Application::page_loaded(const std::string& label, bool ok) {
  if (ok) log::info("Page loaded (label=" + label + ")");
  else log::warn("Page failed to load (label=" + label + ")");
  heap_trim_->after_load();
}

void Application::set_listening(const std::string& label, const std::string& event, bool on) {
  if (on) listened_[label].insert(event);
  else listened_[label].erase(event);
}

void Application::closing_answered(const std::string& label, const Json& token) { exit_road_->answered(label, token); }

std::vector<std::string> Application::take_startup_notices() { return std::exchange(startup_notices_, {}); }

// ---------------------------------------------------------------- events

void Application::deliver_event(WebWindow& w, const std::string& event, const std::string& payload_text) {
  if (Bridge* b = w.bridge()) b->send_event(QString::fromStdString(event), QString::fromStdString(payload_text));
}

Status Application::emit_all(const std::string& event, const Json& payload) {
  // The payload is turned into text once on the calling thread; Status is success as soon as the
  // work is queued, before any page has it.
  run_on_main([this, event, text = json_text(payload), payload] {
    for (auto& [label, w] : windows_)
      if (w) deliver_event(*w, event, text);
    raise(event, payload);
  });
  return {};
}

Status Application::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  return on_window_status(label, [this, event, text = json_text(payload)](WebWindow& w) { deliver_event(w, event, text); });
}

void Application::listen(const std::string& event, std::function<void(const Json&)> handler) {
  run_on_main([this, event, handler = std::move(handler)]() mutable { listeners_[event].push_back(std::move(handler)); });
}

void Application::raise(const std::string& event, const Json& payload) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  // Handlers are called from a copy, because listen runs inline on the GUI thread and could grow
  // the vector while it is being walked.
  for (auto& handler : std::vector<std::function<void(const Json&)>>(it->second)) handler(payload);
}

// ---------------------------------------------------------------- threads, dialogs, processes, folders

bool Application::is_main_thread() const { return QThread::currentThread() == thread(); }

// On the GUI thread the work runs at once, so the call is synchronous there.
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
    // dialogs_open_ keeps the last-window rule from ending the program while the box is up.
    if (exit_road_->underway()) return false;  // the program is ending: no new dialog
    ++dialogs_open_;
    show_error_box(title, text);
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
  // Once the event loop has ended the dialog will never be shown.
  while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (loop_ended_) return;
}

Result<SpawnedChild> Application::spawn_child(const ChildSpec& spec) { return spawn_child_process(spec); }

std::filesystem::path Application::resource_dir() const {
  return QCoreApplication::applicationDirPath().toStdString();
}

Result<std::filesystem::path> Application::data_dir() const { return app_data_dir(context_.identifier); }

Result<std::filesystem::path> Application::log_dir() const {
  // An earlier failure with the state folder is returned before any folder is touched.
  if (!state_error_.empty()) return fail(state_error_);
  auto logs = app_state_dir(context_.identifier);
  if (!logs) return logs;
  *logs /= "logs";
  if (Status own = make_own_folder(*logs, kLogFolder); !own) return fail(own.error());
  return logs;
}

// ---------------------------------------------------------------- commands

void Application::add_command(const std::string& name, FrameworkCommand command) {
  commands_[name] = std::move(command);
}

void Application::dispatch(const std::string& window_label, const std::string& command, Json args,
                           std::function<void(Result<Json>)> respond) {
  // The shared flag lets the answer go out once only, whether from a rejection or from the
  // command, and later answers are dropped.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Invocation call{*this, window_label, command, std::move(args), [answered, respond](Result<Json> r) {
                    if (!answered->exchange(true)) respond(std::move(r));
                  }};
  // A name holding '|' is a framework command: it needs the access list to allow it for this
  // window, a registered body and a caller window that still exists. Any other name goes to
  // command_handler_, and false from it means unknown.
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

// ---------------------------------------------------------------- state folder, exit road, engine

void Application::open_engine(const std::optional<std::filesystem::path>& state) {
  if (state) {
    state_dir_ = *state;
    std::error_code ec;
    // The notice file marks an unfinished clearing by the previous exit; it is removed so the next
    // start does not report it again, and take_startup_notices hands the list over once, leaving
    // it empty.
    if (std::filesystem::remove(*state / kSettingsNotice, ec)) startup_notices_.push_back(kSettingsNotice);
  }
  ExitRoad::Parts parts;
  parts.windows = [this] {
    std::vector<WebWindow*> open;
    for (auto& [label, w] : windows_)
      if (w) open.push_back(w.data());
    return open;
  };
  parts.listens_to_closing = [this](const std::string& label) {
    auto it = listened_.find(label);
    return it != listened_.end() && it->second.count(kClosingEvent) > 0;
  };
  parts.run_event = [this](const RunEvent& e) {
    if (on_run_event_) on_run_event_(*this, e);
  };
  parts.save_window_states = [this] {
    if (!window_state_) return;
    for (auto& [label, w] : windows_)
      if (w) window_state_->put(label, w->saved_state());
    window_state_->save();
  };
  parts.began = [this] {
    if (single_instance_) single_instance_->ending();
  };
  // Without a state folder no notice can be left for the next start.
  if (!state_dir_.empty()) parts.settings_notice = state_dir_ / kSettingsNotice;
  exit_road_ = new ExitRoad(std::move(parts), this);

  // Without a state folder of its own the engine keeps nothing on disk (a named profile would fall
  // back to a folder of the toolkit's choosing).
  profile_ = state ? new QWebEngineProfile(QStringLiteral("veltrane")) : new QWebEngineProfile();
  if (state) {
    profile_->setPersistentStoragePath(QString::fromStdString((*state / "webengine").string()));
    profile_->setCachePath(QString::fromStdString((*state / "webengine-cache").string()));
  }
  profile_->installUrlSchemeHandler(kPageScheme, new AssetSchemeHandler(*context_.assets, this));
}

// ---------------------------------------------------------------- single instance and deep links

std::vector<std::string> Application::deep_links_in(const std::vector<std::string>& args) const {
  std::vector<std::string> links;
  // Starts at 1 so the program path in args[0] is never taken as a link.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const QUrl url = parse_url_text(args[i]);
    if (!url.isValid()) continue;
    for (const std::string& scheme : context_.deep_link_schemes)
      // As text: a byte that is not UTF-8 reads as U+FFFD, as the URL parser read it.
      if (url.scheme().toStdString() == scheme) links.push_back(QString::fromUtf8(args[i].data(), qsizetype(args[i].size())).toStdString());
  }
  return links;
}

// Links are raised before the secondary hook runs, so program listeners see them first.
void Application::on_second_launch(const std::vector<std::string>& args, const std::string& cwd) {
  if (auto links = deep_links_in(args); !links.empty()) raise("deep-link://new-url", Json(links));
  if (on_secondary_) on_secondary_(*this, args, cwd);
}

}  // namespace veltrane::fw
