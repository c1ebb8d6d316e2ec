/*
 * Builds the test command from "regfilter", then the build as "64" or "32", then "-u" only when
 * unregistering, then the path: Bit32 with unregister on "/f.ax" gives "regfilter 32 -u /f.ax".
 */
#pragma once
// A registrar for tests: "regfilter <64|32> [-u] <path>".
#include "platform/camera_filter.h"

namespace veltrane::platform {

class FakeCameraFilterRegistrar final : public CameraFilterRegistrar {
public:
    std::vector<std::string> command(FilterBuild build, const std::string& filter_path,
                                     bool unregister) const override {
        std::vector<std::string> cmd = {"regfilter", build == FilterBuild::Bit64 ? "64" : "32"};
        if (unregister) cmd.push_back("-u");
        cmd.push_back(filter_path);
        return cmd;
    }
};

}  // namespace veltrane::platform
