#pragma once
// Builds the application: the plugins in the order they are added, the command table, managed
// state and the setup hook.
#include <functional>
#include <memory>
#include <vector>

#include "framework/application.h"
#include "framework/plugins.h"

namespace veltrane::fw {

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ApplicationBuilder& invoke_handler(CommandHandler handler);
  template <class T>
  ApplicationBuilder& manage(std::shared_ptr<T> value) {
    managed_.push_back([value](App& app) { app.manage(value); });
    return *this;
  }
  ApplicationBuilder& setup(SetupHook hook);

  // The application; null when this launch handed its arguments to a running instance (the caller
  // then ends with code 0); an error when it cannot be built. Creates the QApplication from
  // argc/argv on first use.
  Result<std::unique_ptr<Application>> build(const config::AppContext& context, int& argc, char** argv);

 private:
  // The plugin of that kind, when one was added.
  template <class T>
  T* find() const {
    for (const auto& p : plugins_)
      if (auto* found = dynamic_cast<T*>(p.get())) return found;
    return nullptr;
  }

  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  std::vector<std::function<void(App&)>> managed_;
};

}  // namespace veltrane::fw
