// The framework commands the pages call ("area|command"); the access rules have passed before any
// of these runs. Each answers JSON or an error text.
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "framework/application.h"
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

void Application::register_builtin_commands() {
  auto query = [this](const char* name, Query q) {
    add_command(name, [q](const Invocation& call, WebWindow& w) { call.resolve(q(w)); });
  };
  auto action = [this](const char* name, Action a) {
    add_command(name, [a](const Invocation& call, WebWindow& w) {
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
  query("window|get_all_windows", [this](WebWindow&) { return Json(window_labels()); });
  add_command("window|set_fullscreen", [](const Invocation& call, WebWindow& w) {
    if (auto on = bool_arg(call, "value")) {
      w.set_fullscreen(*on);
      call.resolve(nullptr);
    }
  });
  add_command("window|set_decorations", [](const Invocation& call, WebWindow& w) {
    if (auto on = bool_arg(call, "value")) {
      w.set_decorated(*on);
      call.resolve(nullptr);
    }
  });

  // ---- the application ----
  add_command("app|version", [this](const Invocation& call, WebWindow&) { call.resolve(context_.version); });
  add_command("app|name", [this](const Invocation& call, WebWindow&) { call.resolve(context_.product_name); });
  add_command("app|identifier", [this](const Invocation& call, WebWindow&) { call.resolve(context_.identifier); });
  add_command("app|framework_version", [](const Invocation& call, WebWindow&) { call.resolve(qVersion()); });

  // ---- events between pages ----
  add_command("event|emit", [this](const Invocation& call, WebWindow&) {
    const std::string event = string_arg_or(call.args, "event", "");
    if (event.empty()) return call.reject("command event|emit: argument 'event' must be a non-empty string");
    (void)emit_all(event, call.args.value("payload", Json()));
    call.resolve(nullptr);
  });
  add_command("event|emit_to", [this](const Invocation& call, WebWindow&) {
    const std::string event = string_arg_or(call.args, "event", "");
    const std::string target = string_arg_or(call.args, "target", "");
    if (event.empty() || target.empty())
      return call.reject("command event|emit_to: arguments 'target' and 'event' must be non-empty strings");
    Status s = emit_to(target, event, call.args.value("payload", Json()));
    s ? call.resolve(nullptr) : call.reject(s.error());
  });

  // ---- what a page listens to, and its answer to the closing event ----
  for (const bool on : {true, false})
    add_command(on ? "event|listen" : "event|unlisten", [this, on](const Invocation& call, WebWindow& w) {
      const std::string event = string_arg_or(call.args, "event", "");
      if (event.empty()) return call.reject("command " + call.command + ": argument 'event' must be a non-empty string");
      if (on) listened_[w.label()].insert(event);
      else listened_[w.label()].erase(event);
      call.resolve(nullptr);
    });
  add_command(kClosingDoneCommand, [this](const Invocation& call, WebWindow& w) {
    call.resolve(nullptr);
    on_closing_answer(w.label(), call.args.value("token", Json()));
  });

  // ---- process ----
  add_command("process|exit", [this](const Invocation& call, WebWindow&) {
    auto it = call.args.find("code");
    int code = it != call.args.end() && it->is_number_integer() ? it->get<int>() : 0;
    call.resolve(nullptr);
    exit(code);
  });
  add_command("process|restart", [this](const Invocation& call, WebWindow&) {
    call.resolve(nullptr);
    restart();
  });

  // ---- dialogs (shown after the call returns, so the page's channel is not held up) ----
  add_command("dialog|message", [this](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    QString title = QString::fromStdString(string_arg_or(call.args, "title", context_.product_name));
    QString text = QString::fromStdString(string_arg_or(call.args, "message", ""));
    QTimer::singleShot(0, this, [call, parent, title, text] {
      QMessageBox::information(parent, title, text);
      call.resolve(nullptr);
    });
  });
  add_command("dialog|open", [this](const Invocation& call, WebWindow& w) {
    const auto multiple = call.args.find("multiple");
    if (multiple != call.args.end() && !multiple->is_boolean() && !multiple->is_null())
      return call.reject("command dialog|open: argument 'multiple' must be a boolean");
    const bool many = multiple != call.args.end() && multiple->is_boolean() && multiple->get<bool>();
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, this, [call, parent, many] {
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
  add_command("dialog|save", [this](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, this, [call, parent] {
      QString file = QFileDialog::getSaveFileName(parent, QString::fromStdString(string_arg_or(call.args, "title", "Save")),
                                                  QString::fromStdString(string_arg_or(call.args, "defaultPath", "")));
      call.resolve(file.isEmpty() ? Json() : Json(file.toStdString()));
    });
  });

  // ---- deep links ----
  add_command("deep_link|get_current", [this](const Invocation& call, WebWindow&) {
    call.resolve(startup_links_.empty() ? Json() : Json(startup_links_));
  });

  // ---- updater: the plugin's own commands (updater_plugin.cpp); the pages use only these two ----
  for (const char* name : {"updater|download", "updater|install"})
    add_command(name, [](const Invocation& call, WebWindow&) {
      call.reject("use updater|download_and_install");
    });
}

}  // namespace veltrane::fw
