// What the framework does with the system's facilities, run against their fakes: how the windows
// are drawn, and when the freed heap is given back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <cstdlib>

#include "framework/application_builder.h"
#include "framework/heap_trim.h"
#include "platform/graphics_fake.h"
#include "platform/memory_fake.h"

namespace veltrane::fw {
namespace {

TEST(SceneGraph, DrawsInSoftwareExactlyWhenThereIsNoGpuUnlessTheEnvironmentDecides) {
  struct Case {
    bool gpu;
    const char* quick_backend;  // nullptr: unset
    bool software;
  };
  const Case cases[] = {{false, nullptr, true}, {true, nullptr, false}, {false, "rhi", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gpu ? "gpu" : "no gpu") + ", QT_QUICK_BACKEND=" + (c.quick_backend ? c.quick_backend : "unset"));
    if (c.quick_backend) setenv("QT_QUICK_BACKEND", c.quick_backend, 1);
    else unsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setSceneGraphBackend(QString());
    platform::FakeGraphics graphics;
    graphics.gpu = c.gpu;
    choose_scene_graph(graphics);
    EXPECT_EQ(QQuickWindow::sceneGraphBackend() == QStringLiteral("software"), c.software);
  }
  unsetenv("QT_QUICK_BACKEND");
}

// The heap is given back once, when the loads have settled: each load starts the wait again.
// The loads come 300 ms apart against a wait of 2 s, so only a machine that stalls this thread for
// longer than the wait could see it given back between them; when it is given back is read from
// the clock, not assumed from the pumping.
TEST(HeapTrim, GivesTheHeapBackOnceTheLoadsHaveSettled) {
  using namespace std::chrono;
  constexpr milliseconds wait(2000);
  platform::FakeMemory memory;
  HeapTrim trim(memory, nullptr, wait);
  QElapsedTimer clock;
  clock.start();
  const auto pump_until = [&](auto done, qint64 ms) {
    const qint64 end = clock.elapsed() + ms;
    while (!done() && clock.elapsed() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  qint64 last_load = 0;
  for (int load = 0; load < 4; ++load) {
    trim.after_load();
    last_load = clock.elapsed();
    pump_until([] { return false; }, 300);
    EXPECT_EQ(memory.returns, 0) << "given back while pages were still loading";
  }
  pump_until([&] { return memory.returns > 0; }, 30'000);
  EXPECT_EQ(memory.returns, 1);
  EXPECT_GE(clock.elapsed() - last_load, wait.count() * 9 / 10) << "given back before the wait after the last load";
  pump_until([] { return false; }, 300);
  EXPECT_EQ(memory.returns, 1) << "given back more than once";
}

}  // namespace
}  // namespace veltrane::fw
