// The end of a run: what the application leaves behind once its event loop has ended, and what is
// done with it after the engine has shut down.
#include "framework/end_of_run.h"

#include <QCoreApplication>

#include "framework/application.h"
#include "framework/exit_road.h"
#include "framework/single_instance.h"
#include "platform/processes.h"

namespace veltrane::fw {

EndOfRun Application::end_of_run() {
  EndOfRun end;
  end.request = exit_road_->request();
  end.tasks_finished = tasks_finished_;
  if (!state_dir_.empty())
    end.engine_data = {state_dir_ / "webengine", state_dir_ / "webengine-cache", state_dir_ / "window-state.json"};
  if (single_instance_) end.instance_lock = single_instance_->take_lock();
  end.program = QCoreApplication::applicationFilePath().toStdString();
  if (!launch_args_.empty()) end.args.assign(launch_args_.begin() + 1, launch_args_.end());
  return end;
}

void complete_exit(EndOfRun& end) {
  if (end.request.remove_engine_data) {
    for (const auto& path : end.engine_data) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
      if (ec) log::warn("could not remove " + path.string() + ": " + ec.message());
      else log::info("removed " + path.string());
    }
  }
  // The new instance must find the lock free, or it would wait for this one.
  end.instance_lock.reset();
  if (end.request.restart) {
    std::string error;
    if (platform::start_detached(end.program, end.args, &error)) log::info("new instance started");
    else log::error("could not start the new instance: " + error);
  }
}

}  // namespace veltrane::fw
