#pragma once
// Other processes of the machine: who listens on a TCP port, ending a process, and starting a
// child process whose output is read line by line.

#include <spawn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::platform {

using Pid = std::uint32_t;

// One thing that happened to a child process. Lines arrive in the order the child wrote them on
// each stream; `Terminated` is always the last event.
struct ChildEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind = Kind::Error;
  std::string data;               // Stdout/Stderr: the raw bytes of one line, without "\n"; Error: text
  std::optional<int> exit_code;   // Terminated: the exit status when the child exited
  std::optional<int> signal;      // Terminated: the signal that ended it
};
using ChildEventHandler = std::function<void(const ChildEvent&)>;

// A running child. Killing it after it has ended does nothing (its id is never reused under us).
class Child {
 public:
  virtual ~Child() = default;
  virtual Pid pid() const = 0;
  // Ends the child at once. False, with a reason in `error`, when it could not be signalled.
  virtual bool kill(std::string* error) = 0;
  // Asks the child to end (SIGTERM), waits up to `grace` for it, then ends it and, when it was
  // started in a group of its own, everything left in that group (SIGKILL).
  virtual bool stop(std::chrono::milliseconds grace, std::string* error) {
    (void)grace;
    return kill(error);
  }
};

struct SpawnRequest {
  std::string program;                                          // full path of the program
  std::vector<std::string> args;                                // without the program itself
  std::vector<std::pair<std::string, std::string>> extra_env;   // set on top of our own environment
  // Starts the child as the leader of a new process group, so stopping it reaches what it starts.
  bool own_group = false;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Ids of the processes holding a TCP socket (IPv4 or IPv6) that listens on `port`, each once,
  // in ascending order. Empty when nothing listens or the system cannot be asked.
  virtual std::vector<Pid> listening_pids(std::uint16_t port) = 0;
  // Ends a process at once; false with a reason in `error` when it could not be signalled.
  virtual bool kill(Pid pid, std::string* error) = 0;
  // Starts a child with standard input, output and error piped to us. `on_event` is called from a
  // thread of its own, one event at a time. Null with a reason in `error` when it cannot start.
  virtual std::unique_ptr<Child> spawn(const SpawnRequest& request, ChildEventHandler on_event,
                                       std::string* error) = 0;
};

// Ends the file actions of a child about to be spawned: the child keeps only descriptors 0, 1 and
// 2 (whatever earlier actions put there), never one the program happens to hold open.
void keep_only_standard_descriptors(posix_spawn_file_actions_t* actions);

// The full path of a program found on the search path (PATH); empty when there is none.
std::string find_on_path(const std::string& name);

// Starts `program` with `args` and returns at once; it inherits our standard input, output and
// error and nothing else, and is not waited for. False with a reason in `error` when it cannot start.
bool start_detached(const std::string& program, const std::vector<std::string>& args, std::string* error);

// Replaces this process with `program` run with `args` (same process id, same standard input,
// output and error; no other descriptor is passed on). Returns only when it cannot, with the reason.
std::string replace_process(const std::string& program, const std::vector<std::string>& args);

// The machine's processes; `proc_root` is where the process file system is mounted.
std::unique_ptr<Processes> make_system_processes(std::string proc_root = "/proc");

// Cuts a byte stream into lines at "\n" (the "\n" is dropped, a "\r" before it is kept).
class LineSplitter {
 public:
  // Appends `chunk` and calls `on_line` for every line it completes.
  void feed(const char* data, std::size_t size, const std::function<void(std::string)>& on_line);
  // Hands out a last line that had no "\n" at the end of the stream.
  void finish(const std::function<void(std::string)>& on_line);

 private:
  std::string pending_;
};

}  // namespace veltrane::platform
