#pragma once
// The framework commands the pages call ("area|command"): window, application, events, process,
// dialogs, deep links.
#include "framework/plugin_host.h"

namespace veltrane::fw {

void register_framework_commands(PluginHost& host);

}  // namespace veltrane::fw
