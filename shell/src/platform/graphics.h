#pragma once
// What the system offers the program to draw its windows with.
#include <filesystem>
#include <memory>

namespace veltrane::platform {

class Graphics {
 public:
  virtual ~Graphics() = default;
  // Whether a GPU is there to draw with. Without one, OpenGL is emulated on the CPU.
  virtual bool has_gpu_renderer() const = 0;
};

// The system's: a GPU is there when `devices` (the system's is /dev/dri) holds a render node.
std::unique_ptr<Graphics> make_system_graphics(const std::filesystem::path& devices = "/dev/dri");

}  // namespace veltrane::platform
