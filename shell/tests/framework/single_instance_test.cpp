#include "framework/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <unistd.h>

namespace veltrane::fw {
namespace {

void ensure_app() {
  static int argc = 1;
  static char name[] = "single_instance_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Processes events until `done` or two seconds have passed.
template <class F>
void pump_until(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SingleInstance, LaterLaunchHandsOverUntilReleased) {
  ensure_app();
  const std::string home = "/tmp/veltrane-si-" + std::to_string(getpid());
  setenv("XDG_DATA_HOME", (home + "/a").c_str(), 1);
  std::vector<std::vector<std::string>> launches;
  std::string cwd;
  SingleInstance running("xyz.tindervex.test", [&](const std::vector<std::string>& args, const std::string& dir) {
    launches.push_back(args);
    cwd = dir;
  });

  ASSERT_TRUE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane", "veltrane://session/AB12CD"}, "/work"));
  pump_until([&] { return !launches.empty(); });
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (std::vector<std::string>{"/bin/veltrane", "veltrane://session/AB12CD"}));
  EXPECT_EQ(cwd, "/work");

  // Another application data directory is another instance.
  setenv("XDG_DATA_HOME", (home + "/b").c_str(), 1);
  EXPECT_FALSE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"));
  setenv("XDG_DATA_HOME", (home + "/a").c_str(), 1);

  running.release();
  EXPECT_FALSE(SingleInstance::hand_over("xyz.tindervex.test", {"/bin/veltrane"}, "/"));
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace veltrane::fw
