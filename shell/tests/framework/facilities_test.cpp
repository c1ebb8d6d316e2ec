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
TEST(HeapTrim, GivesTheHeapBackOnceTheLoadsHaveSettled) {
  platform::FakeMemory memory;
  HeapTrim trim(memory, nullptr, std::chrono::milliseconds(300));
  const auto pump = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  for (int load = 0; load < 4; ++load) {
    trim.after_load();
    pump(100);
  }
  EXPECT_EQ(memory.returns, 0) << "given back while pages were still loading";
  pump(500);
  EXPECT_EQ(memory.returns, 1);
}

}  // namespace
}  // namespace veltrane::fw
