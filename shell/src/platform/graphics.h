#pragma once
// What the system offers the program to draw its windows with.
#include <filesystem>

namespace veltrane::platform {

// Whether a GPU is there to draw with: a render node in `devices` (the system's is /dev/dri).
// Without one, OpenGL is emulated on the CPU.
bool has_gpu_renderer(const std::filesystem::path& devices = "/dev/dri");

}  // namespace veltrane::platform
