// Building and running the application.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cctype>
#include <cstdio>
#include <iostream>

#include "app/shell.h"
#include "backend/startup_texts.h"
#include "config/context.h"
#include "framework/application_builder.h"
#include "framework/asset_scheme.h"
#include "framework/error_dialog.h"
#include "platform/threads.h"

namespace veltrane {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  log::close_file();
  // Everything of ours has ended in order by now; static objects are not torn down.
  platform::end_process_now(code);
}

}  // namespace

int run(int argc, char** argv, std::function<config::AppContext()> build_context, platform::Threads& threads) {
  if (!build_context) build_context = [] { return config::build_application_context(config::embedded_assets()); };
  fw::register_page_scheme();

  fw::ApplicationBuilder builder;
  builder.plugin(std::make_unique<fw::SingleInstancePlugin>(on_secondary_instance))
      .plugin(std::make_unique<fw::ChildProcessesPlugin>())
      .plugin(std::make_unique<fw::DeepLinkPlugin>())
      .plugin(std::make_unique<fw::DialogPlugin>())
      .plugin(std::make_unique<fw::UpdaterPlugin>())
      .plugin(std::make_unique<fw::ProcessPlugin>())
      .plugin(std::make_unique<fw::WindowStatePlugin>(std::vector<std::string>{"splash", "display-*"}))
      .invoke_handler(dispatch_command)
      .manage(std::make_shared<fw::BackendUrl>(fw::kDefaultBackendUrl))
      .setup(setup_app, backend::texts::kCannotStartTitle);

  std::optional<config::AppContext> context;
  const bool started = threads.run_with_stack(
      kContextStack,
      [&context, &build_context] {
        try {
          context = build_context();
        } catch (...) {
          context.reset();
        }
      },
      "app-context");
  if (!started) platform::panic("unable to create thread with 8MiB stack");
  if (!context) {
    std::cerr << "the compiled application context panicked during creation" << std::endl;
    end_process(101);
  }

  Result<std::unique_ptr<fw::Application>> built = builder.build(*context, argc, argv);
  if (!built) {
    // Started from a desktop menu, standard error is seen by no one: the reason is shown as well.
    std::cerr << "error while building Veltrane: " << built.error() << std::endl;
    std::string text = built.error();
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    fw::show_error_where_seen(backend::texts::kCannotStartTitle, text);
    end_process(101);
  }
  std::unique_ptr<fw::Application> app = std::move(*built);
  if (!app) end_process(0);  // handed over to the running instance

  QPixmap icon;
  icon.loadFromData(reinterpret_cast<const uchar*>(context->default_icon_png.data()),
                    static_cast<uint>(context->default_icon_png.size()), "PNG");
  QApplication::setWindowIcon(QIcon(icon));
  // The main window follows once the service is healthy; until then closing the splash ends nothing.
  app->set_window_pending("main", true);
  const int code = app->run(on_run_event);
  fw::EndOfRun end = app->end_of_run();
  if (end.tasks_finished) app.reset();
  else app.release();  // a task that would not end still holds it
  // The web engine shuts down with the application object and writes what the pages stored.
  delete qApp;
  fw::complete_exit(end);
  end_process(code);
}

}  // namespace veltrane
