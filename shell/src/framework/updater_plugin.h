#pragma once
// The updater plugin's page commands: "updater|check" and "updater|download_and_install".
#include "framework/host.h"

namespace veltrane::fw {

// An install still at work when the program ends is stopped and waited for.
void register_updater_commands(Host& host);

}  // namespace veltrane::fw
