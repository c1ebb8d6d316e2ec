// The saved monitor choice ("Projector", "index:1") resolved against the monitors the system
// reports, whose names come from the monitors themselves.
// Input: NUL-separated fields: the selector, then up to 8 monitor names. Each monitor's list
// position is its field number, except that a name starting with "#" skips one position, so
// lists with gaps occur. Limits: 4 KiB input, 5 s per input, 2 GiB.
#include "display/monitors.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::display;
  const std::vector<std::string> parts = fuzz::fields(fuzz::as_text(data, size), 9);
  std::vector<MonitorInfo> monitors;
  uint64_t index = 0;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].empty() && parts[i][0] == '#') ++index;
    MonitorInfo m;
    m.name = clean_monitor_name(parts[i]);
    m.index = index++;
    m.width = 1920;
    m.height = 1080;
    m.is_primary = i == 1;
    monitors.push_back(m);
  }
  const std::optional<uint64_t> chosen = resolve_monitor_selector(monitors, parts[0]);
  if (chosen) {
    bool listed = false;
    for (const MonitorInfo& m : monitors) listed = listed || m.index == *chosen;
    FUZZ_CHECK(listed);
  }
  // Names reach the program through QString, so they are UTF-8 there; the fuzzer's raw bytes are
  // not, hence the replacing serialiser here.
  (void)to_json(monitors).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return 0;
}
