// The one road every exit takes: tell the pages and wait for their answers, clear the pages'
// settings when a reset asks for it, stop what runs, save the window state, close the windows and
// end the event loop. What follows the loop (engine shut-down, removals, the new instance of a
// restart) is in Application::run and complete_exit.
#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>

#include "framework/application.h"
#include "framework/bridge.h"
#include "framework/log.h"
#include "framework/single_instance.h"
#include "framework/web_window.h"
#include "platform/processes.h"

namespace veltrane::fw {

namespace {

// Removes every local-storage key of the page's origin except the kept ones; answers the count.
QString clear_storage_script(const std::vector<std::string>& keep) {
  return QString::fromStdString(
      "(function (keep) { var gone = []; for (var i = 0; i < localStorage.length; i++) {"
      " var k = localStorage.key(i); if (keep.indexOf(k) < 0) gone.push(k); }"
      " gone.forEach(function (k) { localStorage.removeItem(k); }); return gone.length; })(" +
      Json(keep).dump() + ")");
}

}  // namespace

void Application::begin_exit(const ExitRequest& request) {
  if (!is_main_thread()) {
    run_on_main([this, request] { begin_exit(request); });
    return;
  }
  if (exiting_) return;
  exiting_ = true;
  ending_ = true;
  exit_request_ = request;
  log::info(request.restart ? "restart requested" : "exit requested (code " + std::to_string(request.code) + ")");
  ask_pages_to_close([this] { clear_page_settings([this] { finish_exit(); }); });
}

void Application::ask_pages_to_close(std::function<void()> then) {
  closing_token_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  closing_waiting_.clear();
  const std::string payload = Json{{"token", closing_token_}}.dump();
  for (auto& [label, w] : windows_) {
    if (!w) continue;
    deliver_event(*w, kClosingEvent, payload);
    auto it = listened_.find(label);
    if (it != listened_.end() && it->second.count(kClosingEvent)) closing_waiting_.insert(label);
  }
  after_closing_ = std::move(then);
  if (closing_waiting_.empty()) {
    QTimer::singleShot(0, this, [this] { on_closing_answer({}, Json()); });
    return;
  }
  log::info("waiting for " + std::to_string(closing_waiting_.size()) + " page(s) to finish");
  QTimer::singleShot(kClosingWaitMs, this, [this] {
    if (!after_closing_) return;
    std::string late;
    for (const auto& label : closing_waiting_) late += (late.empty() ? "" : ", ") + label;
    log::warn("pages that did not finish in time: " + late);
    closing_waiting_.clear();
    on_closing_answer({}, Json());
  });
}

void Application::on_closing_answer(const std::string& label, const Json& token) {
  if (!label.empty()) {
    if (!token.is_string() || token.get<std::string>() != closing_token_) return;
    closing_waiting_.erase(label);
  }
  if (!closing_waiting_.empty() || !after_closing_) return;
  auto next = std::move(after_closing_);
  after_closing_ = nullptr;
  next();
}

void Application::clear_page_settings(std::function<void()> then) {
  WebWindow* page_window = nullptr;
  if (exit_request_.clear_page_settings) {
    if (WebWindow* main = window("main")) page_window = main;
    for (auto& [label, w] : windows_)
      if (!page_window && w) page_window = w.data();
  }
  if (!page_window) {
    then();
    return;
  }
  // One page of the program's origin reaches the storage every page shares.
  auto done = std::make_shared<bool>(false);
  auto next = [done, then](const char* how) {
    if (*done) return;
    *done = true;
    log::info(std::string("page settings ") + how);
    then();
  };
  page_window->page()->runJavaScript(clear_storage_script(exit_request_.keep_page_settings),
                                     [next](const QVariant&) { next("cleared"); });
  QTimer::singleShot(2000, this, [next] { next("could not be cleared in time"); });
}

void Application::finish_exit() {
  const ExitRequest& r = exit_request_;
  if (on_run_event_) on_run_event_(*this, RunEvent{RunEvent::Kind::ExitRequested, {}, r.code, r.restart});
  if (window_state_) {
    for (auto& [label, w] : windows_)
      if (w) window_state_->put(label, w->saved_state());
    window_state_->save();
  }
  if (r.restart) {
    // The new instance must not find this one's server, or it would hand its arguments over and end.
    if (single_instance_) single_instance_->release();
  }
  for (auto& [label, w] : std::map<std::string, QPointer<WebWindow>>(windows_))
    if (w) w->close_for_exit();
  QCoreApplication::exit(r.code);
}

void complete_exit(const EndOfRun& end) {
  if (end.request.remove_engine_data) {
    for (const auto& path : end.engine_data) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
      if (ec) log::warn("could not remove " + path.string() + ": " + ec.message());
      else log::info("removed " + path.string());
    }
  }
  if (end.request.restart) {
    std::string error;
    if (platform::start_detached(end.program, end.args, &error)) log::info("new instance started");
    else log::error("could not start the new instance: " + error);
  }
}

}  // namespace veltrane::fw
