// The start-up bodies on an in-memory application: sidecar spawn and watching, the main window,
// fatal errors and the data reset.
#include "backend/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>

#include "fake_app.h"
#include "platform/processes_fake.h"

namespace veltrane::backend {
namespace {
namespace fs = std::filesystem;

// Gives the startup code a fixed sequence of child events: next() yields the queued events front
// to back, then nullopt once the queue is empty. One instance is shared between the fixture's
// child factory and the test, so a test fills queue before start_backend runs.
class ScriptedEvents : public fw::ChildEvents {
 public:
  std::optional<fw::ChildEvent> next() override {
    if (queue.empty()) return std::nullopt;
    auto e = queue.front();
    queue.pop_front();
    return e;
  }
  std::deque<fw::ChildEvent> queue;
};

// Stands in for the spawned sidecar. pid() always reports 4242, so a test can recognise it after
// startup has stored it. kill() only bumps the counter it was handed and reports success, so tests
// can count how often the sidecar was stopped.
class RecordedChild : public fw::ChildProcess {
 public:
  explicit RecordedChild(int* kills) : kills_(kills) {}
  long pid() const override { return 4242; }
  Status kill() override {
    ++*kills_;
    return {};
  }

 private:
  int* kills_;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Trace lets every level through to the capture, so tests can look for Info lines as well as
    // Error lines.
    log::set_filter(log::Level::Trace);
    root = fs::temp_directory_path() /
           ("veltrane-startup-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears a leftover tree from an earlier run with the same pid and test name.
    fs::remove_all(root);
    // Never the real speech-model cache.
    if (const char* hf = std::getenv("HF_HOME")) saved_hf = hf;
    // The old value is kept in saved_hf so that TearDown can put it back, or unset the variable if
    // there was none.
    setenv("HF_HOME", (root / "hf").c_str(), 1);
    app.resources = root / "bundle";
    app.data = root / "data" / "xyz.tindervex.veltrane";
    // A seed folder holding one file, so seeding shows up as data/seed.txt.
    fs::create_directories(app.resources / "veltrane-data");
    std::ofstream(app.resources / "veltrane-data" / "seed.txt") << "seed";
    app.manage(std::make_shared<fw::BackendUrl>(fw::kDefaultBackendUrl));
    // Records each spec and hands back a RecordedChild wired to kills and to the shared event
    // queue, so no real process ever starts.
    app.child_factory = [this](const fw::ChildSpec& spec) -> Result<fw::SpawnedChild> {
      specs.push_back(spec);
      return fw::SpawnedChild{std::make_unique<RecordedChild>(&kills), events};
    };
    // A splash window exists from the start, so tests can check when it is closed.
    fw::WindowOptions splash;
    splash.label = "splash";
    static_cast<void>(app.create_window(splash));
  }
  void TearDown() override {
    saved_hf ? setenv("HF_HOME", saved_hf->c_str(), 1) : unsetenv("HF_HOME");
    fs::remove_all(root);
  }

  fs::path root;
  std::optional<std::string> saved_hf;
  fw::FakeApp app;
  platform::FakeProcesses processes;
  std::shared_ptr<ScriptedEvents> events = std::make_shared<ScriptedEvents>();
  std::vector<fw::ChildSpec> specs;
  int kills = 0;
  log::Capture logged;
};

TEST_F(Startup, StartBackendSpawnsSidecarWithServiceEnvironment) {
  // A process with pid 777 listens on port 8000, and the test expects exactly that pid to be
  // killed.
  processes.listeners[8000] = {777};
  // Under umask 002 new folders would be group-writable, so the 0700 check below shows that
  // start_backend sets the mode itself. The old mask is restored right after the call.
  const mode_t umask_before = umask(002);  // a private group's default
  const Status started = start_backend(app, processes);
  umask(umask_before);
  ASSERT_TRUE(started.ok()) << started.error();

  // The data directory and the missing folder above it are made the user's alone.
  for (const fs::path& made : {*app.data, app.data->parent_path()})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made << " is not 0700";

  EXPECT_EQ(processes.killed, std::vector<platform::Pid>{777});
  EXPECT_TRUE(fs::exists(*app.data / "seed.txt"));
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].program, app.resources / "veltrane-backend");
  EXPECT_TRUE(specs[0].args.empty());
  // Compared as a whole vector, so the order of the variables matters as well as their values.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"PYTHONUTF8", "1"},
      {"PYTHONIOENCODING", "utf-8"},
      {"VELTRANE_DATA_DIR", app.data->string()},
      {"VELTRANE_RESOURCES_DIR", app.resources.string()},
      {"ENABLE_VECTOR_SEARCH", "True"}};
  EXPECT_EQ(specs[0].env, env);
  auto sidecar = app.state<fw::SidecarChild>();
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->take()->pid(), 4242);
}

TEST_F(Startup, StartBackendFailsWithoutDataDirectoryOrProgram) {
  // Without a data directory start_backend fails and the factory is never called.
  app.data.reset();
  EXPECT_FALSE(start_backend(app, processes).ok());
  EXPECT_TRUE(specs.empty());

  app.data = root / "data";
  // The factory's own error text is wrapped in the user-facing message, and no SidecarChild is
  // stored.
  app.child_factory = [](const fw::ChildSpec&) -> Result<fw::SpawnedChild> { return fail("no such file"); };
  const Status status = start_backend(app, processes);
  EXPECT_EQ(status.error(), "cannot start the analysis service's launcher: no such file. Install the program again, then start it again.");
  EXPECT_FALSE(app.state<fw::SidecarChild>());
}

// A data folder that another user made first (in a data home others may add to) is not used: the
// service is not started in it and nothing is seeded there; the failure names the folder and the
// way out.
TEST_F(Startup, AnotherUsersDataFolderIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  fs::create_directories(*app.data);
  // Mode 01777 lets any user create entries in the data home. chown then makes the app's folder
  // belong to another uid, while runtime.json gives it content of its own.
  fs::permissions(app.data->parent_path(), fs::perms(01777));
  ASSERT_EQ(::chown(app.data->c_str(), 65534, 65534), 0);
  std::ofstream(*app.data / "runtime.json") << R"({"port": 18999})";
  const Status status = start_backend(app, processes);
  EXPECT_EQ(status.error(), "cannot trust the data folder " + app.data->string() +
                                ": it belongs to another user (uid 65534). Set XDG_DATA_HOME to a folder of your own, "
                                "then start the program again.");
  EXPECT_TRUE(specs.empty());
  EXPECT_FALSE(fs::exists(*app.data / "seed.txt"));
}

TEST_F(Startup, EarlyExitOfTheSidecarEndsInTheFatalDialog) {
  // A stdout line ending in a carriage return, followed by a termination. The logged line is
  // expected without the carriage return.
  events->queue = {{fw::ChildEvent::Kind::Stdout, "starting\r", {}, {}},
                   {fw::ChildEvent::Kind::Terminated, "", 3, {}}};
  ASSERT_TRUE(start_backend(app, processes).ok());
  // Processing the queued tasks turns the early exit into one dialog and exit code 1, and closes
  // the splash.
  app.run_tasks();
  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].first, "Backend failed to start");
  EXPECT_EQ(app.dialogs[0].second,
            "The Veltrane backend exited unexpectedly after 0 seconds. Check the application logs for details.");
  EXPECT_EQ(app.exit_code, 1);
  EXPECT_FALSE(app.has_window("splash"));
  const auto info = logged.texts(log::Level::Info);
  EXPECT_NE(std::find(info.begin(), info.end(), "[sidecar:stdout] starting"), info.end());
}

// A quit in the first seconds stops the sidecar: its end is no start-up failure, and nothing
// says it is one.
TEST_F(Startup, SidecarStoppedByAQuitIsNoFailure) {
  events->queue = {{fw::ChildEvent::Kind::Terminated, "", {}, 15}};
  ASSERT_TRUE(start_backend(app, processes).ok());
  // Set before the tasks run, so the termination is handled while the app is already ending.
  app.is_ending = true;
  app.run_tasks();
  EXPECT_TRUE(app.dialogs.empty());
  for (const auto& line : logged.texts(log::Level::Error)) EXPECT_EQ(line.find("FATAL"), std::string::npos) << line;
}

TEST_F(Startup, HealthyServiceOpensHiddenFramelessMainWithEncodedUrl) {
  // Quotes and plus signs in the URL must stay inside one JSON-quoted string in the startup
  // script.
  const std::string url = "http://127.0.0.1:8123/'+alert(1)+'";
  on_backend_healthy(app, url);
  ASSERT_TRUE(app.has_window("main"));
  const auto& main = app.windows["main"];
  EXPECT_EQ(main.options.url, "/control/");
  EXPECT_EQ(main.options.title, "Veltrane");
  EXPECT_EQ(main.options.size, QSize(1440, 900));
  EXPECT_EQ(main.options.min_size, QSize(1024, 700));
  EXPECT_TRUE(main.options.centered);
  EXPECT_TRUE(main.options.resizable);
  EXPECT_FALSE(main.options.decorations);
  // Built hidden, then shown and focused once, as the next lines check.
  EXPECT_FALSE(main.options.visible);
  EXPECT_EQ(main.options.startup_script,
            "window.__VELTRANE_BACKEND_URL__ = \"http://127.0.0.1:8123/'+alert(1)+'\";");
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(main.focus_count, 1);
  EXPECT_EQ(app.closed, std::vector<std::string>{"splash"});
}

TEST_F(Startup, FailedMainWindowStillClosesSplashWithoutDialog) {
  // With "main" marked pending and its label already taken, building the main window fails. The
  // splash must still close, only an error line is logged, no dialog appears, and the pending mark
  // goes away.
  app.set_window_pending("main", true);  // as the program starts
  fw::WindowOptions taken;
  taken.label = "main";
  static_cast<void>(app.create_window(taken));  // so building "main" fails
  on_backend_healthy(app, "http://x:1");
  EXPECT_EQ(app.closed, std::vector<std::string>{"splash"});
  EXPECT_TRUE(app.dialogs.empty());
  const auto errors = logged.texts(log::Level::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Failed to create main window: ", 0), 0u);
  // No main window will come: nothing keeps the program up any more.
  EXPECT_FALSE(app.pending.count("main"));
}

TEST_F(Startup, FatalErrorKeepsProgramUpUntilDismissed) {
  // The first report closes the splash and keeps the program up through the pending "fatal-dialog"
  // mark, with no exit code yet. After a second report and a task run, both dialogs have been
  // shown and the exit code is 1.
  report_fatal_startup_error(app, "Backend port conflict", "text");
  EXPECT_FALSE(app.has_window("splash"));
  EXPECT_TRUE(app.pending.count("fatal-dialog"));
  EXPECT_FALSE(app.exit_code);
  report_fatal_startup_error(app, "Veltrane couldn't finish starting", "later");
  app.run_tasks();
  EXPECT_EQ(app.dialogs.size(), 2u);
  EXPECT_EQ(app.exit_code, 1);
  EXPECT_EQ(logged.texts(log::Level::Error).front(), "FATAL: Backend port conflict \xE2\x80\x94 text");
}

TEST_F(Startup, ResetStopsSidecarAndServiceThenQuitsOrRestarts) {
  auto sidecar = app.manage(std::make_shared<fw::SidecarChild>());
  // The reset must stop this child, which kills counts.
  sidecar->child = std::make_unique<RecordedChild>(&kills);
  processes.listeners[8000] = {5150};
  fs::create_directories(*app.data / "models");

  // Not owned: the test's own.
  const std::shared_ptr<platform::Processes> shared(&processes, [](platform::Processes*) {});
  // With these options the reset stops the sidecar and the listener on port 8000. It deletes the
  // models folder but keeps the data folder, exits with 0, and asks for the page settings to be
  // cleared on the way out.
  auto answer = reset_app_data(app, shared, {true, false, true});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(sidecar->take());
  EXPECT_EQ(processes.killed, std::vector<platform::Pid>{5150});
  EXPECT_FALSE(fs::exists(*app.data / "models"));
  EXPECT_TRUE(fs::exists(*app.data));
  EXPECT_EQ(app.exit_code, 0);
  // The pages' settings go on the way out; the saved themes stay.
  ASSERT_TRUE(app.ended);
  EXPECT_TRUE(app.ended->clear_page_settings);
  EXPECT_EQ(app.ended->keep_page_settings, kKeptPageSettings);
  EXPECT_FALSE(app.ended->remove_engine_data);

  fw::FakeApp other;
  other.data = app.data;
  // A second app shares the data folder. These options remove the whole folder, engine data
  // included, and restart instead of exiting.
  ASSERT_TRUE(reset_app_data(other, shared, {false, true, false}).ok());
  EXPECT_FALSE(fs::exists(*app.data));
  EXPECT_TRUE(other.restarted);
  EXPECT_FALSE(other.exit_code);
  ASSERT_TRUE(other.ended);
  EXPECT_TRUE(other.ended->remove_engine_data);  // everything: the engine's profile too
  EXPECT_TRUE(other.ended->restart);

  fw::FakeApp lost;
  // An app with no data directory gets the error text and no exit code.
  auto failed = reset_app_data(lost, shared, {false, true, true});
  EXPECT_EQ(failed.error(), "no application data directory in this test");
  EXPECT_FALSE(lost.exit_code);

  // Ending already (tray "Quit" first): the reset answers a failure and touches nothing.
  fw::FakeApp quitting;
  quitting.data = app.data;
  quitting.is_ending = true;
  // The models folder is recreated, so it is visible that the refused reset deletes nothing.
  fs::create_directories(*app.data / "models");
  auto refused = reset_app_data(quitting, shared, {true, true, false});
  EXPECT_EQ(refused.error(), kResetWhileEnding);
  EXPECT_FALSE(quitting.ended);
  EXPECT_TRUE(fs::exists(*app.data / "models"));
}

}  // namespace
}  // namespace veltrane::backend
