#pragma once
// What the framework's own parts (windows, page bridges, the framework commands and the plugins)
// may ask of the running application beyond the program's handle. They work with this and never
// with the concrete application.
#include <QObject>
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

class Host : public App {
 public:
  virtual const config::AppContext& context() const = 0;
  // Lives on the GUI thread as long as the application: parent and context of the parts' objects.
  virtual QObject& qobject() = 0;

  // --- commands ---
  // Adds (or replaces) a framework command.
  virtual void add_command(const std::string& name, FrameworkCommand command) = 0;
  // A call from a page (GUI thread).
  virtual void dispatch(const std::string& window, const std::string& command, Json args,
                        std::function<void(Result<Json>)> respond) = 0;

  // --- windows (GUI thread) ---
  virtual WebWindow* window(const std::string& label) const = 0;
  // The user or a page asks to close the window: true lets it close now. Otherwise the program's
  // exit takes over (closing "main", or the last window) or is already under way, and the window
  // closes at the end of the exit.
  virtual bool allow_close(WebWindow& window) = 0;
  virtual void window_destroyed(const std::string& label, WebWindow* window) = 0;
  // A page (re)started loading: it listens to nothing yet.
  virtual void page_load_started(const std::string& label) = 0;
  // What a page listens to, as its page API reports it.
  virtual void set_listening(const std::string& label, const std::string& event, bool on) = 0;
  // A page's answer to the closing event.
  virtual void closing_answered(const std::string& label, const Json& token) = 0;

  // --- start-up facts ---
  // The deep links this instance was started with.
  virtual const std::vector<std::string>& startup_deep_links() const = 0;
  // What the previous run left to tell the operator ("settings-not-cleared"); given once.
  virtual std::vector<std::string> take_startup_notices() = 0;
};

}  // namespace veltrane::fw
