#pragma once
// A stand-in for the machine's processes in tests: listeners are set up by the test, kills and
// spawns are recorded, and a spawned child's events are pushed by the test.

#include <map>
#include <mutex>

#include "platform/processes.h"

namespace veltrane::platform {

class FakeChild : public Child {
 public:
  explicit FakeChild(Pid pid) : pid_(pid) {}
  Pid pid() const override { return pid_; }
  bool kill(std::string*) override {
    ++kills;
    return true;
  }
  int kills = 0;

 private:
  Pid pid_;
};

class FakeProcesses : public Processes {
 public:
  std::vector<Pid> listening_pids(std::uint16_t port) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++port_queries;
    auto it = listeners.find(port);
    return it == listeners.end() ? std::vector<Pid>{} : it->second;
  }
  bool kill(Pid pid, std::string*) override {
    std::lock_guard<std::mutex> lock(mutex);
    killed.push_back(pid);
    return true;
  }
  std::unique_ptr<Child> spawn(const SpawnRequest& request, ChildEventHandler on_event,
                               std::string* error) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (!spawn_error.empty()) {
      if (error) *error = spawn_error;
      return nullptr;
    }
    spawned.push_back(request);
    handler = std::move(on_event);
    auto child = std::make_unique<FakeChild>(next_pid++);
    last_child = child.get();
    return child;
  }

  // Delivers an event as the spawned child's reader thread would.
  void push(ChildEvent event) { handler(event); }

  std::mutex mutex;
  std::map<std::uint16_t, std::vector<Pid>> listeners;
  std::vector<Pid> killed;
  int port_queries = 0;
  std::string spawn_error;
  std::vector<SpawnRequest> spawned;
  ChildEventHandler handler;
  FakeChild* last_child = nullptr;
  Pid next_pid = 4242;
};

}  // namespace veltrane::platform
