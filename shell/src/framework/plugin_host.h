#pragma once
// What the framework's capabilities (the framework commands, downloads, print and the plugins)
// ask of the running application: the compiled context, a parent for their objects, the command
// table, the windows by label, events to pages, the exit and the work it must wait for, and the
// facts of this start. They work with this and never with the concrete application.
#include <QObject>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/invocation.h"

namespace veltrane::config {
struct AppContext;
}

namespace veltrane::fw {

class WebWindow;

// A framework command ("area|command"), called on the GUI thread after the access rules passed.
using FrameworkCommand = std::function<void(const Invocation&, WebWindow& caller)>;

class PluginHost {
 public:
  virtual ~PluginHost() = default;

  virtual const config::AppContext& context() const = 0;
  // Lives on the GUI thread as long as the application: parent and context of the parts' objects.
  virtual QObject& qobject() = 0;
  // The program's own folder.
  virtual std::filesystem::path resource_dir() const = 0;

  // --- commands ---
  // Adds (or replaces) a framework command.
  virtual void add_command(const std::string& name, FrameworkCommand command) = 0;

  // --- windows and events (GUI thread) ---
  virtual WebWindow* window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Status emit_all(const std::string& event, const Json& payload) = 0;
  virtual Status emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // --- the exit (as App has them) ---
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
  virtual void wait_on_exit(PendingWork work) = 0;

  // --- start-up facts ---
  // The deep links this instance was started with.
  virtual const std::vector<std::string>& startup_deep_links() const = 0;
  // What the previous run left to tell the operator ("settings-not-cleared"); given once.
  virtual std::vector<std::string> take_startup_notices() = 0;
};

}  // namespace veltrane::fw
