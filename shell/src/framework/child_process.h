#pragma once
// Child processes started by the shell (the sidecar): spawn with piped output, read the output
// line by line as a stream of events, kill.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace veltrane::fw {

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Added to (or replacing in) the inherited environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
  // Starts the child as the leader of a process group of its own; stopping it ends the group.
  bool own_group = false;
};

struct ChildEvent {
  enum class Kind { Stdout, Stderr, Terminated };
  Kind kind;
  std::string line;           // Stdout / Stderr: one line without its line end
  std::optional<int> code;    // Terminated: the exit code, when the child exited
  std::optional<int> signal;  // Terminated: the signal, when one ended it
};

// The output of one child; next() blocks until the next event and answers nothing after Terminated.
class ChildEvents {
 public:
  virtual ~ChildEvents() = default;
  virtual std::optional<ChildEvent> next() = 0;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual long pid() const = 0;
  // Stops the child: asks it to end, waits up to two seconds, then ends it (and its group).
  virtual Status kill() = 0;
};

struct SpawnedChild {
  std::unique_ptr<ChildProcess> child;
  std::shared_ptr<ChildEvents> events;
};

}  // namespace veltrane::fw
