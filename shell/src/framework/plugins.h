#pragma once
// The plugins the program builds its application with (ApplicationBuilder::plugin), in the order
// it adds them. Each adds its own framework commands once the application exists; the single
// instance, deep link, updater and window state also take part in the build and the run of the
// application (application_builder.cpp, application.cpp).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/plugin_host.h"

namespace veltrane::fw {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual const char* name() const = 0;
  // Adds the plugin's commands; called once the application exists, before its windows.
  virtual void install(PluginHost& host) { (void)host; }
};

// A second launch's arguments (program path first) and working directory.
using SecondaryInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

// One instance per user and data folder: a second launch hands its arguments to the running
// instance (deep links first to the deep-link plugin, then `on_secondary`) and ends.
class SingleInstancePlugin : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondaryInstanceHandler on_secondary) : on_secondary(std::move(on_secondary)) {}
  const char* name() const override { return "single-instance"; }
  SecondaryInstanceHandler on_secondary;
};

// Child processes of the program (App::spawn_child); no page command of its own is used.
class ChildProcessesPlugin : public Plugin {
 public:
  const char* name() const override { return "shell"; }
};

// Links of the program's schemes among the start's (and a second launch's) arguments reach the
// program as "deep-link://new-url"; "deep_link|get_current" answers the start's.
class DeepLinkPlugin : public Plugin {
 public:
  const char* name() const override { return "deep-link"; }
  void install(PluginHost& host) override;
};

// "dialog|message", "dialog|open", "dialog|save": shown after the call returns, so the page's
// channel is not held up.
class DialogPlugin : public Plugin {
 public:
  const char* name() const override { return "dialog"; }
  void install(PluginHost& host) override;
};

// "updater|check" and "updater|download_and_install" (updater_plugin.cpp); an install an earlier
// run left half done is put right before the application is built.
class UpdaterPlugin : public Plugin {
 public:
  const char* name() const override { return "updater"; }
  void install(PluginHost& host) override;
  // Before anything else of the program runs, in the program's own folder. True when the previous
  // program was put back: this process may be the new one taken out again.
  bool recover(const std::filesystem::path& bundle_dir) const;
};

// "process|exit" and "process|restart", both through the one exit road.
class ProcessPlugin : public Plugin {
 public:
  const char* name() const override { return "process"; }
  void install(PluginHost& host) override;
};

// Saves and restores size, position, maximized, visible, decorations and full screen of every
// window except the denied labels (exact, or patterns ending in "*").
class WindowStatePlugin : public Plugin {
 public:
  explicit WindowStatePlugin(std::vector<std::string> deny) : deny(std::move(deny)) {}
  const char* name() const override { return "window-state"; }
  std::vector<std::string> deny;
};

}  // namespace veltrane::fw
