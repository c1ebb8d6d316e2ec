// The framework commands the pages call ("area|command"); the access rules have passed before any
// of these runs. Each answers JSON or an error text.
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "config/context.h"
#include "framework/exit_road.h"
#include "framework/framework_commands.h"
#include "framework/web_window.h"

namespace veltrane::fw {

namespace {

Json size_json(QSize s) { return {{"width", s.width()}, {"height", s.height()}}; }
Json point_json(QPoint p) { return {{"x", p.x()}, {"y", p.y()}}; }

Json monitor_json(const QScreen* s) {
  if (!s) return nullptr;
  return {{"name", s->name().toStdString()},
          {"position", point_json(s->geometry().topLeft())},
          {"size", size_json(s->geometry().size())},
          {"scaleFactor", s->devicePixelRatio()}};
}

// A required boolean argument; answers the argument error itself when it is missing or mistyped.
std::optional<bool> bool_arg(const Invocation& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_boolean()) {
    call.reject("command " + call.command + ": argument '" + key + "' must be a boolean");
    return std::nullopt;
  }
  return it->get<bool>();
}

std::string string_arg_or(const Json& args, const char* key, std::string fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

using Query = std::function<Json(WebWindow&)>;
using Action = std::function<void(WebWindow&)>;

}  // namespace

void register_framework_commands(Host& host) {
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
    if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
  });
  query("window|is_maximized", [](WebWindow& w) { return Json(w.isMaximized()); });
  query("window|is_minimized", [](WebWindow& w) { return Json(w.isMinimized()); });
  query("window|is_fullscreen", [](WebWindow& w) { return Json(w.isFullScreen()); });
  query("window|is_visible", [](WebWindow& w) { return Json(w.isVisible()); });
  query("window|is_decorated", [](WebWindow& w) { return Json(w.decorated()); });
  query("window|is_focused", [](WebWindow& w) { return Json(w.isActiveWindow()); });
  query("window|is_resizable", [](WebWindow& w) { return Json(w.resizable()); });
  query("window|is_maximizable", [](WebWindow& w) { return Json(w.resizable()); });
  query("window|is_minimizable", [](WebWindow&) { return Json(true); });
  query("window|is_closable", [](WebWindow&) { return Json(true); });
  query("window|title", [](WebWindow& w) { return Json(w.windowTitle().toStdString()); });
  query("window|scale_factor", [](WebWindow& w) { return Json(w.devicePixelRatioF()); });
  query("window|inner_size", [](WebWindow& w) { return size_json(w.size()); });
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
  query("window|get_all_windows", [&host](WebWindow&) { return Json(host.window_labels()); });
  host.add_command("window|set_fullscreen", [](const Invocation& call, WebWindow& w) {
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
  host.add_command("app|version", [&context](const Invocation& call, WebWindow&) { call.resolve(context.version); });
  host.add_command("app|name", [&context](const Invocation& call, WebWindow&) { call.resolve(context.product_name); });
  host.add_command("app|identifier", [&context](const Invocation& call, WebWindow&) { call.resolve(context.identifier); });
  host.add_command("app|framework_version", [](const Invocation& call, WebWindow&) { call.resolve(qVersion()); });
  // What the previous run left to tell the operator; answered once.
  host.add_command("app|startup_notices",
                   [&host](const Invocation& call, WebWindow&) { call.resolve(Json(host.take_startup_notices())); });

  // ---- events between pages ----
  host.add_command("event|emit", [&host](const Invocation& call, WebWindow&) {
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
    Status s = host.emit_to(target, event, call.args.value("payload", Json()));
    s ? call.resolve(nullptr) : call.reject(s.error());
  });

  // ---- what a page listens to, and its answer to the closing event ----
  for (const bool on : {true, false})
    host.add_command(on ? "event|listen" : "event|unlisten", [&host, on](const Invocation& call, WebWindow& w) {
      const std::string event = string_arg_or(call.args, "event", "");
      if (event.empty()) return call.reject("command " + call.command + ": argument 'event' must be a non-empty string");
      host.set_listening(w.label(), event, on);
      call.resolve(nullptr);
    });
  host.add_command(kClosingDoneCommand, [&host](const Invocation& call, WebWindow& w) {
    call.resolve(nullptr);
    host.closing_answered(w.label(), call.args.value("token", Json()));
  });

  // ---- process ----
  host.add_command("process|exit", [&host](const Invocation& call, WebWindow&) {
    auto it = call.args.find("code");
    int code = it != call.args.end() && it->is_number_integer() ? it->get<int>() : 0;
    call.resolve(nullptr);
    host.exit(code);
  });
  host.add_command("process|restart", [&host](const Invocation& call, WebWindow&) {
    call.resolve(nullptr);
    host.restart();
  });

  // ---- dialogs (shown after the call returns, so the page's channel is not held up) ----
  host.add_command("dialog|message", [&host, &context](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    QString title = QString::fromStdString(string_arg_or(call.args, "title", context.product_name));
    QString text = QString::fromStdString(string_arg_or(call.args, "message", ""));
    QTimer::singleShot(0, &host.qobject(), [call, parent, title, text] {
      QMessageBox::information(parent, title, text);
      call.resolve(nullptr);
    });
  });
  host.add_command("dialog|open", [&host](const Invocation& call, WebWindow& w) {
    const auto multiple = call.args.find("multiple");
    if (multiple != call.args.end() && !multiple->is_boolean() && !multiple->is_null())
      return call.reject("command dialog|open: argument 'multiple' must be a boolean");
    const bool many = multiple != call.args.end() && multiple->is_boolean() && multiple->get<bool>();
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, &host.qobject(), [call, parent, many] {
      QString title = QString::fromStdString(string_arg_or(call.args, "title", "Open"));
      QString dir = QString::fromStdString(string_arg_or(call.args, "defaultPath", ""));
      if (many) {
        QStringList files = QFileDialog::getOpenFileNames(parent, title, dir);
        if (files.isEmpty()) return call.resolve(nullptr);
        Json list = Json::array();
        for (auto& f : files) list.push_back(f.toStdString());
        return call.resolve(list);
      }
      QString file = QFileDialog::getOpenFileName(parent, title, dir);
      call.resolve(file.isEmpty() ? Json() : Json(file.toStdString()));
    });
  });
  host.add_command("dialog|save", [&host](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, &host.qobject(), [call, parent] {
      QString file = QFileDialog::getSaveFileName(parent, QString::fromStdString(string_arg_or(call.args, "title", "Save")),
                                                  QString::fromStdString(string_arg_or(call.args, "defaultPath", "")));
      call.resolve(file.isEmpty() ? Json() : Json(file.toStdString()));
    });
  });

  // ---- deep links ----
  host.add_command("deep_link|get_current", [&host](const Invocation& call, WebWindow&) {
    const auto& links = host.startup_deep_links();
    call.resolve(links.empty() ? Json() : Json(links));
  });

  // ---- updater: the plugin's own commands (updater_plugin.cpp); the pages use only these two ----
  for (const char* name : {"updater|download", "updater|install"})
    host.add_command(name, [](const Invocation& call, WebWindow&) {
      call.reject("use updater|download_and_install");
    });
}

}  // namespace veltrane::fw
