#include "framework/application_builder.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>

#include "framework/downloads.h"
#include "framework/framework_commands.h"
#include "framework/own_folders.h"
#include "framework/paths.h"
#include "framework/print_document.h"
#include "framework/single_instance.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/processes.h"

namespace veltrane::fw {

void choose_scene_graph(const platform::Graphics& graphics) {
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && !graphics.has_gpu_renderer())
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

ApplicationBuilder& ApplicationBuilder::graphics(const platform::Graphics& graphics) {
  graphics_ = &graphics;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::memory(platform::Memory& memory) {
  memory_ = &memory;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::ending_signals(platform::EndingSignals& ending) {
  ending_signals_ = &ending;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::keyboard(platform::Keyboard& keyboard) {
  keyboard_ = &keyboard;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook, std::string failure_title) {
  setup_ = std::move(hook);
  setup_failure_title_ = std::move(failure_title);
  return *this;
}

Result<std::unique_ptr<Application>> ApplicationBuilder::build(const config::AppContext& context, int& argc,
                                                              char** argv) {
  // The command line as the process received it, before the toolkit takes its own options out of
  // it: a program run again (after a repair, or a restart) gets the arguments this one was given,
  // "-platform offscreen" and the like included.
  std::vector<std::string> args(argv, argv + argc);
  memory_->bound_engine_heaps();
  if (!qApp) {
    QCoreApplication::setApplicationName(QString::fromStdString(context.product_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(context.version));
    if (graphics_) choose_scene_graph(*graphics_);
    else choose_scene_graph(*platform::make_system_graphics());
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }

  // Launches to come before this instance is built are kept until it is.
  auto target = std::make_shared<Application*>(nullptr);
  std::unique_ptr<SingleInstance> instance;
  SingleInstancePlugin* single = find<SingleInstancePlugin>();
  if (single) {
    SingleInstance::Claim claim =
        SingleInstance::claim(context.identifier, args, QDir::currentPath().toStdString(),
                              [target](const std::vector<std::string>& args, const std::string& cwd) {
                                if (*target) (*target)->on_second_launch(args, cwd);
                              });
    if (claim.outcome == SingleInstance::Claim::Outcome::Failed) return fail(claim.error);
    if (claim.outcome == SingleInstance::Claim::Outcome::HandedOver) return std::unique_ptr<Application>();
    instance = std::move(claim.instance);
  }
  // An update install that an earlier run left half done is put right before anything else runs.
  // When it put the previous program back, this process may be the new program taken out again:
  // the one now in place runs instead (it takes the lock and the socket afresh).
  if (const UpdaterPlugin* updater = find<UpdaterPlugin>()) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (updater->recover(QCoreApplication::applicationDirPath().toStdString())) {
      log::warn("update: starting the program now in place");
      const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
      log::error("update: cannot start the program now in place: " + platform::replace_process(program, rest));
    }
  }

  std::unique_ptr<Application> app(new Application(context, *memory_, *ending_signals_, *keyboard_));
  *target = app.get();
  app->launch_args_ = args;
  app->command_handler_ = handler_;
  app->setup_ = setup_;
  app->setup_failure_title_ = setup_failure_title_;
  if (single) app->on_secondary_ = single->on_secondary;
  for (auto& apply : managed_) apply(*app);

  if (instance) {
    instance->setParent(app.get());
    app->single_instance_ = instance.release();
  }
  if (find<DeepLinkPlugin>()) app->startup_links_ = app->deep_links_in(args);

  // The state folder is the program's own: made private, and used only when no other user could
  // write it or replace it, before the engine puts its profile in it. A refused one keeps nothing
  // between runs, and the setup hook's logging fails with the reason.
  auto state = app_state_dir(context.identifier);
  if (!state)
    app->state_error_ = "cannot use the state folder: " + state.error() +
                        ". Set XDG_STATE_HOME to a folder of your own, then start the program again.";
  else if (Status own = make_own_folder(*state, kStateFolder); !own) app->state_error_ = own.error();
  const bool state_used = app->state_error_.empty();
  app->open_engine(state_used ? std::optional<std::filesystem::path>(*state) : std::nullopt);
  if (const WindowStatePlugin* window_state = find<WindowStatePlugin>(); window_state && state_used)
    app->window_state_ = std::make_unique<WindowStateStore>(*state / "window-state.json", window_state->deny);
  register_framework_commands(*app);
  install_download_handler(*app, app->profile_);
  register_print_command(*app, app->profile_);
  for (const auto& p : plugins_) p->install(*app);
  app->plugins_ = std::move(plugins_);
  return app;
}

}  // namespace veltrane::fw
