#pragma once
// The script every page of every window gets at document creation: the web channel client and the
// page API (window.__VELTRANE_SHELL__ with invoke, listen, emit and label; window.__VELTRANE_IPC__).
#include <QString>

namespace veltrane::fw {

// Name of the bridge object on the web channel.
inline constexpr const char* kBridgeObjectName = "veltrane";

QString page_api_script(const QString& window_label);

}  // namespace veltrane::fw
