#pragma once
// Graphics for tests: a GPU when the test says so.
#include "platform/graphics.h"

namespace veltrane::platform {

class FakeGraphics final : public Graphics {
 public:
  bool gpu = false;
  bool has_gpu_renderer() const override { return gpu; }
};

}  // namespace veltrane::platform
