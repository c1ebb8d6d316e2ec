// Stand-ins until the backend supervision and readiness bodies arrive; deleted with their arrival.
#include "app/bodies.h"

namespace veltrane {

namespace {
Error not_yet(const char* what) { return fail(std::string(what) + " is not available yet in this build"); }
}  // namespace

Status start_backend(App&) { return not_yet("starting the analysis service"); }

void discover_backend_url(App&, std::chrono::steady_clock::time_point) {
  log::warn("discover_backend_url is not available yet in this build");
}

void run_dev_backend_health_check(App&, std::string url) {
  log::warn("run_dev_backend_health_check is not available yet in this build (backend=" + url + ")");
}

CommandResult dismiss_splash(App&) { return not_yet("dismiss_splash"); }

CommandResult reset_app_data(App&, bool, bool, bool) { return not_yet("reset_app_data"); }

}  // namespace veltrane
