// The framework commands the pages call ("area|command") on the calling window, the application
// and the events between pages; the plugins add their own (plugins.cpp). The access rules have
// passed before any of these runs. Each answers JSON or an error text.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "config/context.h"
#include "framework/exit_road.h"
#include "framework/framework_commands.h"
#include "framework/web_window.h"

namespace veltrane::fw {

namespace {

// Sizes and points become objects with width/height and x/y keys, the shapes that the window and
// monitor queries below answer.
Json size_json(QSize s) { return {{"width", s.width()}, {"height", s.height()}}; }
Json point_json(QPoint p) { return {{"x", p.x()}, {"y", p.y()}}; }

Json monitor_json(const QScreen* s) {
  // A window that has no screen answers JSON null rather than an error.
  if (!s) return nullptr;
  // Position and size come from the screen's geometry in the toolkit's device-independent pixels,
  // and scaleFactor is the screen's device pixel ratio.
  return {{"name", s->name().toStdString()},
          {"position", point_json(s->geometry().topLeft())},
          {"size", size_json(s->geometry().size())},
          {"scaleFactor", s->devicePixelRatio()}};
}

// A required boolean argument; answers the argument error itself when it is missing or mistyped.
std::optional<bool> bool_arg(const Invocation& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_boolean()) {
    // After rejecting, this answers nothing, so callers must check the optional and must not
    // resolve the call again.
    call.reject("command " + call.command + ": argument '" + key + "' must be a boolean");
    return std::nullopt;
  }
  return it->get<bool>();
}

using Query = std::function<Json(WebWindow&)>;
using Action = std::function<void(WebWindow&)>;

}  // namespace

void register_framework_commands(PluginHost& host) {
  // query resolves with whatever its function answers for the calling window, and action runs its
  // function and resolves with null, so commands built either way never reject.
  auto query = [&host](const char* name, Query q) {
    host.add_command(name, [q](const Invocation& call, WebWindow& w) { call.resolve(q(w)); });
  };
  auto action = [&host](const char* name, Action a) {
    host.add_command(name, [a](const Invocation& call, WebWindow& w) {
      a(w);
      call.resolve(nullptr);
    });
  };

  // ---- the calling window ----
  action("window|minimize", [](WebWindow& w) { w.showMinimized(); });
  // One function serves both toggle command names, so the two behave the same.
  Action toggle = [](WebWindow& w) { w.isMaximized() ? w.showNormal() : w.showMaximized(); };
  action("window|toggle_maximize", toggle);
  action("window|internal_toggle_maximize", toggle);
  action("window|show", [](WebWindow& w) { w.show(); });
  action("window|hide", [](WebWindow& w) { w.hide(); });
  action("window|set_focus", [](WebWindow& w) {
    w.raise();
    w.activateWindow();
  });
  // Queued: the page that asks is torn down with its window.
  action("window|close", [](WebWindow& w) { w.request_close(); });
  // Moves the window with the pointer while the button that started it is held.
  action("window|start_dragging", [](WebWindow& w) {
    // A window that has no native handle is left where it is, and the call still resolves.
    if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
  });
  query("window|is_maximized", [](WebWindow& w) { return Json(w.isMaximized()); });
  query("window|is_minimized", [](WebWindow& w) { return Json(w.isMinimized()); });
  query("window|is_fullscreen", [](WebWindow& w) { return Json(w.isFullScreen()); });
  query("window|is_visible", [](WebWindow& w) { return Json(w.isVisible()); });
  query("window|is_decorated", [](WebWindow& w) { return Json(w.decorated()); });
  query("window|is_focused", [](WebWindow& w) { return Json(w.isActiveWindow()); });
  query("window|is_resizable", [](WebWindow& w) { return Json(w.resizable()); });
  // Maximizable follows resizable, while minimizable and closable answer true for every window.
  query("window|is_maximizable", [](WebWindow& w) { return Json(w.resizable()); });
  query("window|is_minimizable", [](WebWindow&) { return Json(true); });
  query("window|is_closable", [](WebWindow&) { return Json(true); });
  query("window|title", [](WebWindow& w) { return Json(w.windowTitle().toStdString()); });
  query("window|scale_factor", [](WebWindow& w) { return Json(w.devicePixelRatioF()); });
  query("window|inner_size", [](WebWindow& w) { return size_json(w.size()); });
  // Outer sizes and positions include the window frame; inner ones cover only the window's own
  // area.
  query("window|outer_size", [](WebWindow& w) { return size_json(w.frameGeometry().size()); });
  query("window|inner_position", [](WebWindow& w) { return point_json(w.geometry().topLeft()); });
  query("window|outer_position", [](WebWindow& w) { return point_json(w.frameGeometry().topLeft()); });
  query("window|current_monitor", [](WebWindow& w) { return monitor_json(w.screen()); });
  query("window|primary_monitor", [](WebWindow&) { return monitor_json(QGuiApplication::primaryScreen()); });
  query("window|available_monitors", [](WebWindow&) {
    Json list = Json::array();
    for (QScreen* s : QGuiApplication::screens()) list.push_back(monitor_json(s));
    return list;
  });
  query("window|cursor_position", [](WebWindow&) { return point_json(QCursor::pos()); });
  // Answers the labels of every window the host knows, not only the caller's.
  query("window|get_all_windows", [&host](WebWindow&) { return Json(host.window_labels()); });
  host.add_command("window|set_fullscreen", [](const Invocation& call, WebWindow& w) {
    // When bool_arg rejects, the window is left unchanged and the call is not resolved a second
    // time.
    if (auto on = bool_arg(call, "value")) {
      w.set_fullscreen(*on);
      call.resolve(nullptr);
    }
  });
  host.add_command("window|set_decorations", [](const Invocation& call, WebWindow& w) {
    if (auto on = bool_arg(call, "value")) {
      w.set_decorated(*on);
      call.resolve(nullptr);
    }
  });

  // ---- the application ----
  const config::AppContext& context = host.context();
  // These capture the host's context by reference, so that context must outlive the registered
  // commands.
  host.add_command("app|version", [&context](const Invocation& call, WebWindow&) { call.resolve(context.version); });
  host.add_command("app|name", [&context](const Invocation& call, WebWindow&) { call.resolve(context.product_name); });
  host.add_command("app|identifier", [&context](const Invocation& call, WebWindow&) { call.resolve(context.identifier); });
  // qVersion answers the toolkit's runtime version string.
  host.add_command("app|framework_version", [](const Invocation& call, WebWindow&) { call.resolve(qVersion()); });
  // What the previous run left to tell the operator; answered once.
  host.add_command("app|startup_notices",
                   [&host](const Invocation& call, WebWindow&) { call.resolve(Json(host.take_startup_notices())); });

  // ---- events between pages ----
  host.add_command("event|emit", [&host](const Invocation& call, WebWindow&) {
    // An absent event name gives the empty default, which is then rejected.
    const std::string event = string_arg_or(call.args, "event", "");
    if (event.empty()) return call.reject("command event|emit: argument 'event' must be a non-empty string");
    (void)host.emit_all(event, call.args.value("payload", Json()));
    call.resolve(nullptr);
  });
  host.add_command("event|emit_to", [&host](const Invocation& call, WebWindow&) {
    const std::string event = string_arg_or(call.args, "event", "");
    const std::string target = string_arg_or(call.args, "target", "");
    if (event.empty() || target.empty())
      return call.reject("command event|emit_to: arguments 'target' and 'event' must be non-empty strings");
    // Unlike event|emit, a failed delivery to the named target is passed back to the page as the
    // rejection text.
    Status s = host.emit_to(target, event, call.args.value("payload", Json()));
    s ? call.resolve(nullptr) : call.reject(s.error());
  });

  // ---- what a page listens to, and its answer to the closing event ----
  for (const bool on : {true, false})
    host.add_command(on ? "event|listen" : "event|unlisten", [&host, on](const Invocation& call, WebWindow& w) {
      // One handler body serves both names; the captured on flag decides whether the calling page
      // starts or stops listening.
      const std::string event = string_arg_or(call.args, "event", "");
      if (event.empty()) return call.reject("command " + call.command + ": argument 'event' must be a non-empty string");
      w.page_listens(event, on);
      call.resolve(nullptr);
    });
  host.add_command(kClosingDoneCommand, [&host](const Invocation& call, WebWindow& w) {
    // Resolved first, so the page has its reply before its answer is handed on; a missing token is
    // passed on as JSON null.
    call.resolve(nullptr);
    w.page_answered_closing(call.args.value("token", Json()));
  });
}

}  // namespace veltrane::fw
