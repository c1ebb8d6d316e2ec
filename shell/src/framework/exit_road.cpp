/*
 * Drives a program exit through stages on the GUI thread, each started by the one before. begin
 * stops the registered work and sends every window the closing event with a fresh token. Answers
 * and window removals shrink the waiting set, and a timeout ends the wait. pages_done runs the
 * request's after_pages hook, optionally clears local storage through one page, and polls the
 * registered work until it ends or a deadline passes. finish then reports run events, saves the
 * window state, closes the windows and ends the event loop. asking_ and shared done flags keep a
 * stage from running twice when a timer and an answer both arrive.
 */
#include "framework/exit_road.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "framework/bridge.h"
#include "framework/log.h"
#include "framework/web_window.h"
#include "platform/files.h"

namespace veltrane::fw {

namespace {

// How long the clearing of the pages' settings and the work the program must not cut off may take.
constexpr int kClearSettingsWaitMs = 2000;
// At a poll every 50 ms, the 8000 ms wait checks each entry's ended callback up to about 160 times
// before it gives up.
constexpr int kPendingWorkWaitMs = 8000;
constexpr int kPollMs = 50;

// Removes every local-storage key of the page's origin except the kept ones; answers the count.
QString clear_storage_script(const std::vector<std::string>& keep) {
  // The kept keys are embedded as a JSON array literal. The keys to remove are collected first and
  // removed afterwards, because removing while iterating localStorage by index would shift the
  // indices and skip keys.
  return QString::fromStdString(
      "(function (keep) { var gone = []; for (var i = 0; i < localStorage.length; i++) {"
      " var k = localStorage.key(i); if (keep.indexOf(k) < 0) gone.push(k); }"
      " gone.forEach(function (k) { localStorage.removeItem(k); }); return gone.length; })(" +
      Json(keep).dump() + ")");
}

}  // namespace

ExitRoad::ExitRoad(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

void ExitRoad::begin(const ExitRequest& request, bool closing_main) {
  // underway_ is never reset, so any later begin does nothing, even one that comes after finish.
  if (underway_) return;
  underway_ = true;
  ending_ = true;
  request_ = request;
  closing_main_ = closing_main;
  log::info(request.restart ? "restart requested" : "exit requested (code " + std::to_string(request.code) + ")");
  if (parts_.began) parts_.began();
  // Work registered before the road began is stopped here; work registered afterwards is stopped
  // on arrival in wait_on_exit.
  drop_ownerless_work();
  for (PendingWork& work : work_)
    if (work.stop) work.stop();
  ask_pages();
}

void ExitRoad::wait_on_exit(PendingWork work) {
  if (underway_ && work.stop) work.stop();
  drop_ownerless_work();
  work_.push_back(std::move(work));
}

void ExitRoad::drop_ownerless_work() {
  // An entry whose owner is gone has nothing left to stop or wait for; one that is merely idle
  // now (the updater's between installs) stays.
  work_.erase(std::remove_if(work_.begin(), work_.end(), [](const PendingWork& w) { return w.owner && w.owner->expired(); }),
              work_.end());
}

void ExitRoad::ask_pages() {
  // A fresh token for each road; answered ignores any answer that carries a different token.
  token_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  waiting_.clear();
  const QString payload = QString::fromStdString(Json{{"token", token_}}.dump());
  for (WebWindow* w : parts_.windows()) {
    if (Bridge* b = w->bridge()) b->send_event(QString::fromLatin1(kClosingEvent), payload);
    // Every window with a bridge gets the event, but only windows whose page listens to it are
    // waited for.
    if (parts_.listens_to_closing(w->label())) waiting_.insert(w->label());
  }
  asking_ = true;
  if (waiting_.empty()) {
    // Posted rather than called directly, so the rest of the road runs from the event loop after
    // begin returns, just as it does when pages answer.
    QTimer::singleShot(0, this, [this] { pages_done(); });
    return;
  }
  log::info("waiting for " + std::to_string(waiting_.size()) + " page(s) to finish");
  QTimer::singleShot(kClosingWaitMs, this, [this] {
    // asking_ is already false once every page has answered, so a timeout that fires late does
    // nothing.
    if (!asking_) return;
    std::string late;
    for (const auto& label : waiting_) late += (late.empty() ? "" : ", ") + label;
    log::warn("pages that did not finish in time: " + late);
    waiting_.clear();
    pages_done();
  });
}

void ExitRoad::answered(const std::string& label, const Json& token) {
  if (!asking_ || !token.is_string() || token.get<std::string>() != token_) return;
  waiting_.erase(label);
  if (waiting_.empty()) pages_done();
}

void ExitRoad::window_gone(const std::string& label) {
  if (asking_ && waiting_.erase(label) && waiting_.empty())
    QTimer::singleShot(0, this, [this] { pages_done(); });
}

void ExitRoad::pages_done() {
  if (!asking_) return;
  asking_ = false;
  if (request_.after_pages) request_.after_pages();
  clear_page_settings([this] { wait_for_work([this] { finish(); }); });
}

void ExitRoad::clear_page_settings(std::function<void()> then) {
  WebWindow* page_window = nullptr;
  if (request_.clear_page_settings) {
    for (WebWindow* w : parts_.windows())
      if (!page_window || w->label() == "main") page_window = w;
  }
  if (!page_window) {
    then();
    return;
  }
  // One page of the program's origin reaches the storage every page shares.
  auto done = std::make_shared<bool>(false);
  auto next = [this, done, then](bool cleared) {
    // The shared flag lets only the first of the script result and the timeout proceed; the other
    // finds it set and returns.
    if (*done) return;
    *done = true;
    if (cleared) {
      log::info("page settings cleared");
    } else {
      log::warn("page settings could not be cleared in time; the next start tells the operator");
      if (!parts_.settings_notice.empty()) {  // without a state folder there is nowhere to leave it
        platform::make_private_folders(parts_.settings_notice.parent_path());
        std::ofstream(parts_.settings_notice) << "the settings were not cleared by the reset\n";
      }
    }
    then();
  };
  page_window->page()->runJavaScript(clear_storage_script(request_.keep_page_settings),
                                     [next](const QVariant& removed) { next(removed.isValid()); });
  QTimer::singleShot(kClearSettingsWaitMs, this, [next] { next(false); });
}

void ExitRoad::wait_for_work(std::function<void()> then) {
  work_deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPendingWorkWaitMs);
  after_work_ = std::move(then);
  poll_work();
}

void ExitRoad::poll_work() {
  std::string busy;
  for (const PendingWork& work : work_)
    if (work.ended && !work.ended()) busy += (busy.empty() ? "" : ", ") + work.name;
  // Entries without an ended callback never count as busy.
  if (!busy.empty() && std::chrono::steady_clock::now() < work_deadline_) {
    QTimer::singleShot(kPollMs, this, [this] { poll_work(); });
    return;
  }
  if (!busy.empty()) log::warn("work that did not end in time: " + busy);
  // after_work_ is moved out and cleared before the call, so the continuation runs once and is no
  // longer held by the road.
  auto next = std::move(after_work_);
  after_work_ = nullptr;
  if (next) next();
}

void ExitRoad::finish() {
  const ExitRequest& r = request_;
  // When "main" was closed, its close request is reported before the exit request, and both are
  // reported only after the pages and the work are done.
  if (closing_main_) parts_.run_event(RunEvent{RunEvent::Kind::CloseRequested, "main", 0, false});
  parts_.run_event(RunEvent{RunEvent::Kind::ExitRequested, {}, r.code, r.restart});
  parts_.save_window_states();
  for (WebWindow* w : parts_.windows()) w->close_for_exit();
  // The request's code becomes the return value of the event loop.
  QCoreApplication::exit(r.code);
}

}  // namespace veltrane::fw
