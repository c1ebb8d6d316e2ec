#pragma once
// Builds the application: the plugins in the order they are added, the command table, managed
// state and the setup hook.
#include <functional>
#include <memory>
#include <vector>

#include "framework/application.h"
#include "framework/plugins.h"
#include "platform/ending_signals.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace veltrane::fw {

// Before the QApplication is made: the windows show the engine's frames through the scene graph,
// whose OpenGL is emulated on the CPU without a GPU (drawing every frame again and reading it back);
// then the scene graph's own software renderer, which only copies the engine's frames, draws them.
// QT_QUICK_BACKEND, when set, still decides.
void choose_scene_graph(const platform::Graphics& graphics);

class ApplicationBuilder {
 public:
  // The system facilities the application works with: the process's own unless given (a test's
  // fakes, which must outlive the application).
  ApplicationBuilder& graphics(const platform::Graphics& graphics);
  ApplicationBuilder& memory(platform::Memory& memory);
  ApplicationBuilder& ending_signals(platform::EndingSignals& ending);
  ApplicationBuilder& keyboard(platform::Keyboard& keyboard);

  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ApplicationBuilder& invoke_handler(CommandHandler handler);
  template <class T>
  ApplicationBuilder& manage(std::shared_ptr<T> value) {
    managed_.push_back([value](App& app) { app.manage(value); });
    return *this;
  }
  // The setup hook; when it fails, the reason is shown in an error dialog with `failure_title`
  // (where a person can see the screen) before the program ends.
  ApplicationBuilder& setup(SetupHook hook, std::string failure_title = "");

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
  std::string setup_failure_title_;
  std::vector<std::function<void(App&)>> managed_;
  const platform::Graphics* graphics_ = nullptr;  // none given: the system's
  platform::Memory* memory_ = &platform::process_memory();
  platform::EndingSignals* ending_signals_ = &platform::process_ending_signals();
  platform::Keyboard* keyboard_ = &platform::system_keyboard();
};

}  // namespace veltrane::fw
