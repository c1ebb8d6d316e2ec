/*
 * Gives a shell command that always fails with status 1. The path reaches the script as $1, after
 * "sh" fills $0, so it is printed as an argument and never parsed as shell text.
 */
#include "platform/camera_filter.h"

namespace veltrane::platform {
namespace {

class UnsupportedRegistrar final : public CameraFilterRegistrar {
public:
    std::vector<std::string> command(FilterBuild, const std::string& filter_path,
                                     bool) const override {
        return {"/bin/sh", "-c",
                "echo \"virtual camera filters cannot be registered on this system: $1\" >&2; "
                "exit 1",
                "sh", filter_path};
    }
};

}  // namespace

std::unique_ptr<CameraFilterRegistrar> make_system_camera_filter_registrar() {
    return std::make_unique<UnsupportedRegistrar>();
}

}  // namespace veltrane::platform
