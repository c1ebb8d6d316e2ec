/*
 * Starts child processes through the platform process layer and turns their callbacks into a queue
 * that a reader drains. spawn_child_process creates an EventQueue and passes a callback that
 * pushes output and termination events into it. It returns the child, wrapped as PlatformChild,
 * together with the queue. push and next share one mutex, and next blocks until an event is
 * queued.
 */
#include "framework/child_processes.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "framework/log.h"
#include "platform/processes.h"

namespace veltrane::fw {

namespace {

class EventQueue : public ChildEvents {
 public:
  void push(ChildEvent e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::optional<ChildEvent> next() override {
    std::unique_lock<std::mutex> lock(mu_);
    // Waits until an event is queued or Terminated has been taken; once ended with an empty queue,
    // each later call returns nothing at once.
    cv_.wait(lock, [&] { return !events_.empty() || ended_; });
    if (events_.empty()) return std::nullopt;
    ChildEvent e = std::move(events_.front());
    events_.pop_front();
    // Events pushed after Terminated still come out in order; only an empty queue after it stops
    // the waiting.
    if (e.kind == ChildEvent::Kind::Terminated) ended_ = true;
    return e;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ChildEvent> events_;
  bool ended_ = false;
};

class PlatformChild : public ChildProcess {
 public:
  explicit PlatformChild(std::unique_ptr<platform::Child> child) : child_(std::move(child)) {}
  long pid() const override { return static_cast<long>(child_->pid()); }
  Status kill() override {
    std::string error;
    if (!child_->stop(std::chrono::seconds(2), &error)) return fail(error);
    return {};
  }

 private:
  std::unique_ptr<platform::Child> child_;
};

platform::Processes& processes() {
  // One process layer is made on the first call and shared by every spawn; a function-local static
  // is initialized only once, even across threads.
  static std::unique_ptr<platform::Processes> p = platform::make_system_processes();
  return *p;
}

}  // namespace

Result<SpawnedChild> spawn_child_process(const ChildSpec& spec) {
  auto queue = std::make_shared<EventQueue>();
  platform::SpawnRequest request{spec.program.string(), spec.args, spec.env, spec.own_group};
  std::string error;
  auto child = processes().spawn(
      request,
      [queue](const platform::ChildEvent& e) {
        using K = platform::ChildEvent::Kind;
        switch (e.kind) {
          case K::Stdout: queue->push({ChildEvent::Kind::Stdout, e.data, {}, {}}); break;
          case K::Stderr: queue->push({ChildEvent::Kind::Stderr, e.data, {}, {}}); break;
          case K::Terminated: queue->push({ChildEvent::Kind::Terminated, {}, e.exit_code, e.signal}); break;
          // Error events are only logged and never queued, so a reader of the queue does not see
          // them.
          case K::Error: log::warn("child process: " + e.data); break;
        }
      },
      &error);
  // When the platform gives no error text, a general message stands in.
  if (!child) return fail(error.empty() ? "the child process could not be started" : error);
  return SpawnedChild{std::make_unique<PlatformChild>(std::move(child)), queue};
}

}  // namespace veltrane::fw
