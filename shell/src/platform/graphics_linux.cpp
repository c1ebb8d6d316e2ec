#include "platform/graphics.h"

#include <system_error>

namespace veltrane::platform {

bool has_gpu_renderer(const std::filesystem::path& devices) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace veltrane::platform
