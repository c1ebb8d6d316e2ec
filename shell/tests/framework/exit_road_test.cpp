// The exit road's hold on work the end of the program must not cut off.
#include "framework/exit_road.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <memory>

namespace veltrane::fw {
namespace {

using Clock = std::chrono::steady_clock;

// A road without windows; `runs` gets the run events it raises.
ExitRoad::Parts no_windows(std::vector<RunEvent::Kind>& runs) {
  ExitRoad::Parts parts;
  parts.windows = [] { return std::vector<WebWindow*>{}; };
  parts.listens_to_closing = [](const std::string&) { return false; };
  parts.run_event = [&runs](const RunEvent& e) { runs.push_back(e.kind); };
  parts.save_window_states = [] {};
  return parts;
}

// An install as the updater's entry sees it: idle until it starts; a stop ends it a while later.
struct Install {
  bool busy = false;
  bool stopped = false;
  Clock::time_point stop_ends = Clock::time_point::max();
  PendingWork entry() {
    return {"the update install",
            [this] {
              stopped = true;
              stop_ends = Clock::now() + std::chrono::milliseconds(600);
            },
            [this] { return !busy || Clock::now() >= stop_ends; }};
  }
};

// The updater registers its entry once, idle; camera commands register theirs later, each for
// its own run. An install started after them is still stopped and waited for when the program ends,
// and a command whose run is over is neither stopped nor waited for.
TEST(ExitRoad, StopsAndWaitsForAnInstallWhateverRegisteredAfterTheUpdater) {
  std::vector<RunEvent::Kind> runs;
  ExitRoad road(no_windows(runs), nullptr);
  Install install;
  road.wait_on_exit(install.entry());
  int camera_stops = 0;
  for (int command = 0; command < 2; ++command) {
    auto run = std::make_shared<bool>(true);
    const std::weak_ptr<const void> alive = run;
    road.wait_on_exit({"the virtual camera registration", [&camera_stops] { ++camera_stops; },
                       [alive] { return alive.expired(); }, alive});
  }  // both runs are over
  install.busy = true;  // the operator starts an update

  Clock::time_point ended_at;
  const auto asked = Clock::now();
  QTimer::singleShot(0, [&] { road.begin(ExitRequest{}); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  ended_at = Clock::now();
  EXPECT_TRUE(install.stopped);
  EXPECT_GE(ended_at - asked, std::chrono::milliseconds(600));
  EXPECT_EQ(runs, std::vector<RunEvent::Kind>{RunEvent::Kind::ExitRequested});
  EXPECT_EQ(camera_stops, 0);
  EXPECT_LT(ended_at - asked, std::chrono::seconds(3));
}

// A command's run that still goes on when the program ends is stopped and waited for.
TEST(ExitRoad, StopsAndWaitsForACommandWhoseRunGoesOn) {
  std::vector<RunEvent::Kind> runs;
  ExitRoad road(no_windows(runs), nullptr);
  Install idle_updater;
  road.wait_on_exit(idle_updater.entry());
  auto run = std::make_shared<bool>(true);
  const std::weak_ptr<const void> alive = run;
  Clock::time_point stopped_at;
  road.wait_on_exit({"the virtual camera registration",
                     [&] {
                       stopped_at = Clock::now();
                       QTimer::singleShot(400, [&run] { run.reset(); });
                     },
                     [alive] { return alive.expired(); }, alive});
  const auto asked = Clock::now();
  QTimer::singleShot(0, [&] { road.begin(ExitRequest{}); });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(400));
  EXPECT_LT(stopped_at - asked, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace veltrane::fw
