// Building and running the application.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "app/shell.h"
#include "config/context.h"
#include "framework/application.h"
#include "framework/asset_scheme.h"

namespace veltrane {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextBuild {
  std::optional<config::AppContext> context;
};

void* build_context(void* arg) {
  auto* build = static_cast<ContextBuild*>(arg);
  try {
    build->context = config::build_application_context(config::embedded_assets());
  } catch (...) {
    build->context.reset();
  }
  return nullptr;
}

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  log::close_file();
  // Everything of ours has ended in order by now; static objects are not torn down.
  _exit(code);
}

}  // namespace

int run(int argc, char** argv) {
#ifdef __GLIBC__
  // Blocks of 1 MiB and more (window surfaces, decoded page files) go back to the system when
  // freed. Left to itself the allocator serves them from the heap once one has been freed, and
  // the start-up's windows then leave tens of MiB of freed heap the process never hands back.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  fw::register_page_scheme();

  fw::ApplicationBuilder builder;
  builder.single_instance(on_secondary_instance)
      .child_processes()
      .deep_link()
      .dialog()
      .updater()
      .process()
      .window_state({"splash", "display-*"})
      .invoke_handler(dispatch_command)
      .manage(std::make_shared<fw::BackendUrl>(fw::kDefaultBackendUrl))
      .setup(setup_app);

  ContextBuild build;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context, &build) != 0) {
    std::cerr << "unable to create thread with 8MiB stack" << std::endl;
    end_process(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::cerr << "the compiled application context panicked during creation" << std::endl;
    end_process(101);
  }

  std::unique_ptr<fw::Application> app = builder.build(*build.context, argc, argv);
  if (!app) end_process(0);  // handed over to the running instance

  QPixmap icon;
  icon.loadFromData(reinterpret_cast<const uchar*>(build.context->default_icon_png.data()),
                    static_cast<uint>(build.context->default_icon_png.size()), "PNG");
  QApplication::setWindowIcon(QIcon(icon));
  // The main window follows once the service is healthy; until then closing the splash ends nothing.
  app->set_window_pending("main", true);
  const int code = app->run(on_run_event);
  const fw::EndOfRun end = app->end_of_run();
  if (end.tasks_finished) app.reset();
  else app.release();  // a task that would not end still holds it
  // The web engine shuts down with the application object and writes what the pages stored.
  delete qApp;
  fw::complete_exit(end);
  end_process(code);
}

}  // namespace veltrane
