/*
 * Decides whether a GPU can draw by listing a device directory for a DRM render node;
 * make_system_graphics binds a DeviceGraphics to that directory, and each has_gpu_renderer() call
 * lists it afresh.
 */
#include "platform/graphics.h"

#include <system_error>

namespace veltrane::platform {

namespace {

class DeviceGraphics final : public Graphics {
 public:
  explicit DeviceGraphics(std::filesystem::path devices) : devices_(std::move(devices)) {}
  bool has_gpu_renderer() const override {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(devices_, ec), end; !ec && it != end; it.increment(ec)) {
      // Render nodes are named renderD and a number, e.g. renderD128; a missing or unreadable
      // directory ends the loop and the answer is false.
      if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
  }

 private:
  std::filesystem::path devices_;
};

}  // namespace

std::unique_ptr<Graphics> make_system_graphics(const std::filesystem::path& devices) {
  return std::make_unique<DeviceGraphics>(devices);
}

}  // namespace veltrane::platform
