#pragma once
// The end of a run, once the event loop has ended: what is left to do when the application object
// and the QApplication are gone (removals, the single-instance lock, the new instance of a restart).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.h"
#include "platform/instance_lock.h"

namespace veltrane::fw {

// What is left to do once the event loop has ended and the application object is gone.
struct EndOfRun {
  ExitRequest request;
  // Every supervision task has ended, so the application object may be destroyed.
  bool tasks_finished = true;
  // The engine's profile, its cache and the window state file (removed when asked).
  std::vector<std::filesystem::path> engine_data;
  // The program and arguments of the new instance (a restart): the arguments this one was given.
  std::string program;
  std::vector<std::string> args;
  // The single-instance lock: held until the engine has shut down, so no new instance starts
  // beside this one's last writes.
  std::shared_ptr<platform::InstanceLock> instance_lock;
};

// Run after the QApplication has been destroyed (the engine has shut down and written the pages'
// storage): removes what the exit asked to remove, lets go of the single-instance lock, then starts
// the new instance of a restart.
void complete_exit(EndOfRun& end);

}  // namespace veltrane::fw
