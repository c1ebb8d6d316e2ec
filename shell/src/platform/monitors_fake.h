#pragma once
// A monitor source for tests: returns what the test put in and counts the calls.
#include "platform/monitors.h"

namespace veltrane::platform {

class FakeMonitorSource final : public MonitorSource {
public:
    std::vector<ScreenInfo> system;
    ToolkitScreens toolkit;
    std::optional<std::string> primary_name;
    int system_calls = 0;

    std::vector<ScreenInfo> system_screens() override {
        ++system_calls;
        return system;
    }
    ToolkitScreens toolkit_screens() override { return toolkit; }
    std::optional<std::string> toolkit_primary_name() override { return primary_name; }
};

}  // namespace veltrane::platform
