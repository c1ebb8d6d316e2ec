#pragma once
// What a window and its page bridge ask of the application that owns them: whether a close may go
// on, that the window is gone, what its page does (loads, listens to, answers the closing event),
// the page's calls, and events to the window. Every call is on the GUI thread, except that an
// answer to a call may come from any thread and is carried back with run_on_main.
#include <functional>
#include <string>

#include "framework/app.h"

namespace veltrane::fw {

class WebWindow;

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // The user or a page asks to close the window: true lets it close now. Otherwise the program's
  // exit takes over (closing "main", or the last window) or is already under way, and the window
  // closes at the end of the exit.
  virtual bool allow_close(WebWindow& window) = 0;
  virtual void window_destroyed(const std::string& label, WebWindow* window) = 0;
  // A page (re)started loading: it listens to nothing yet.
  virtual void page_load_started(const std::string& label) = 0;
  // A page finished loading (`ok`: it loaded).
  virtual void page_loaded(const std::string& label, bool ok) = 0;
  // What a page listens to, as its page API reports it.
  virtual void set_listening(const std::string& label, const std::string& event, bool on) = 0;
  // A page's answer to the closing event.
  virtual void closing_answered(const std::string& label, const Json& token) = 0;
  // A call from a page.
  virtual void dispatch(const std::string& window, const std::string& command, Json args,
                        std::function<void(Result<Json>)> respond) = 0;
  virtual Status emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  virtual void run_on_main(std::function<void()> work) = 0;
};

}  // namespace veltrane::fw
