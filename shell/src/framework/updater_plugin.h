#pragma once
// The updater plugin's page commands: "updater|check" and "updater|download_and_install".
#include "framework/plugin_host.h"

namespace veltrane::fw {

// An install still at work when the program ends is stopped and waited for.
void register_updater_commands(PluginHost& host);

}  // namespace veltrane::fw
