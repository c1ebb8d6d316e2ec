// Stand-ins until the monitor, display-window and virtual-camera bodies arrive; deleted with their arrival.
#include "app/bodies.h"

namespace veltrane {

namespace {
// Every command below answers this failure: its own name followed by a fixed sentence. None of
// them reads its arguments or the application.
Error not_yet(const char* what) { return fail(std::string(what) + " is not available yet in this build"); }
}  // namespace

// Each of the six commands names itself, so the caller can see which command gave no result.
CommandResult list_monitors(App&) { return not_yet("list_monitors"); }
CommandResult open_display_window(App&, const OpenDisplayRequest&) { return not_yet("open_display_window"); }
CommandResult close_display_window(App&, const std::string&, const std::optional<std::string>&) {
  return not_yet("close_display_window");
}
CommandResult exit_display_fullscreen(App&, const std::string&, const std::optional<std::string>&) {
  return not_yet("exit_display_fullscreen");
}
CommandResult register_virtual_camera(App&) { return not_yet("register_virtual_camera"); }
CommandResult unregister_virtual_camera(App&) { return not_yet("unregister_virtual_camera"); }

}  // namespace veltrane
