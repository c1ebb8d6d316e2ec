#include "framework/heap_trim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/memory.h"

namespace veltrane::fw {

void trim_heap_after_loads() {
  static QPointer<QTimer> timer;
  if (!timer) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(2000);
    QObject::connect(timer, &QTimer::timeout, [] { platform::process_memory().return_free_heap_pages(); });
  }
  timer->start();
}

}  // namespace veltrane::fw
