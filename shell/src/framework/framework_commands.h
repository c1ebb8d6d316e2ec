#pragma once
// The framework commands the pages call ("area|command"): window, application, events, process,
// dialogs, deep links.
#include "framework/host.h"

namespace veltrane::fw {

void register_framework_commands(Host& host);

}  // namespace veltrane::fw
