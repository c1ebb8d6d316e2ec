// The setup hook: logging, tray, deep links, then the analysis service (or, in development, only
// the health check of one that is already running).
#include <QString>
#include <cstdlib>

#include "app/deep_links.h"
#include "app/shell.h"
#include "app/tray.h"
#include "backend/startup.h"
#include "framework/own_folders.h"
#include "platform/files.h"
#include "platform/folder_trust.h"

namespace veltrane {

namespace {

// Invalid UTF-8 comes back changed from the round trip, because "\xFF" becomes EF BF BD, so the
// comparison fails.
bool valid_utf8(const char* s) {
  QByteArray bytes(s);
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

// A set value that is valid UTF-8, even an empty one, skips the sidecar; non-UTF-8 counts as
// unset. The URL is filled in only in that mode, falling back to the default.
BackendPlan backend_plan(const char* skip_sidecar, const char* dev_backend_url) {
  BackendPlan plan;
  plan.skip_sidecar = skip_sidecar && valid_utf8(skip_sidecar);
  if (plan.skip_sidecar)
    plan.url = dev_backend_url && valid_utf8(dev_backend_url) ? dev_backend_url : fw::kDefaultBackendUrl;
  return plan;
}

// Steps run in order: log filter, log file, tray, deep-link listener, then the backend. The first
// failure ends setup with its error.
Status setup_app(fw::App& app) {
  log::set_filter(log::level_from_env());

  auto logs = app.log_dir();
  if (!logs) return fail(logs.error());
  if (const auto error = log::open_file(*logs, 40000)) {
    platform::Untrusted why;
    why.path = log::file_in(*logs);
    why.error = *error;
    why.reason = "cannot be opened: " + platform::error_text(*error);
    platform::note_who_may_change(why.path, why);
    // A log file that cannot be opened stops setup, with a text naming the path, the reason and
    // who may change it.
    return fail(fw::refusal_text("the log file " + why.path.string(), why.path, why, fw::kLogFolder.variable, true));
  }

  if (Status s = build_tray(app); !s) return s;

  // The listener holds app by reference, so app must outlive every deep-link event.
  app.listen("deep-link://new-url", [&app](const fw::Json& urls) { handle_deep_link(app, urls); });

  const BackendPlan plan = backend_plan(std::getenv("VELTRANE_SKIP_SIDECAR"), std::getenv("VELTRANE_DEV_BACKEND_URL"));
  if (plan.skip_sidecar) {
    log::info("VELTRANE_SKIP_SIDECAR set — skipping sidecar spawn (backend=" + plan.url + ")");
    // In development no service is started: the health check runs in the background against
    // plan.url and setup succeeds at once.
    app.spawn([&app, url = plan.url] { backend::run_dev_backend_health_check(app, url); });
    return {};
  }
  // Taken before start_backend, so discovery measures time from before the service was started.
  const auto start = std::chrono::steady_clock::now();
  if (Status s = backend::start_backend(app); !s) return s;
  app.spawn([&app, start] { backend::discover_backend_url(app, start); });
  return {};
}

}  // namespace veltrane
