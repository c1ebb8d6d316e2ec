#pragma once
// The command that adds a virtual-camera filter build to the system (or removes it). It runs
// inside the elevated registration script.
#include <memory>
#include <string>
#include <vector>

namespace veltrane::platform {

enum class FilterBuild { Bit64, Bit32 };

class CameraFilterRegistrar {
public:
    virtual ~CameraFilterRegistrar() = default;
    // Program and arguments, unquoted; the caller quotes them for the script.
    virtual std::vector<std::string> command(FilterBuild build, const std::string& filter_path,
                                             bool unregister) const = 0;
};

// This system has no filter of that kind: its command reports so and fails.
std::unique_ptr<CameraFilterRegistrar> make_system_camera_filter_registrar();

}  // namespace veltrane::platform
