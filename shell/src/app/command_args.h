#pragma once
// The arguments of the program's ten commands, read and checked from a call's JSON object before
// any body runs: a missing or mistyped required key, or a mistyped optional one ("optional": absent
// or null), is an argument error and the body never runs. Plain C++ on nlohmann/json, callable
// without the framework, a window or a QApplication (the command-argument fuzz target uses it).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace veltrane {

// list_monitors, dismiss_splash, register_virtual_camera, unregister_virtual_camera,
// open_microphone_settings.
struct NoArgs {};
// reset_app_data.
struct ResetArgs {
  bool wipe_models = false;
  bool wipe_all = false;
  bool quit = false;
};
// open_external_url.
struct UrlArgs {
  std::string url;
};
// open_display_window.
struct OpenDisplayRequest {
  std::string session;
  std::optional<std::string> channel;
  std::optional<std::string> theme;
  std::optional<std::string> monitor;
  std::optional<bool> fullscreen;
  std::optional<bool> send_background;
};
// close_display_window, exit_display_fullscreen.
struct DisplayTarget {
  std::string session;
  std::optional<std::string> channel;
};

using CommandArgs = std::variant<NoArgs, ResetArgs, UrlArgs, OpenDisplayRequest, DisplayTarget>;

struct CommandSpec {
  const char* name;
  bool async;  // runs on a worker thread; else inline in the dispatcher
};
// The ten commands, in table order.
const std::vector<CommandSpec>& command_specs();

// The arguments of `command` read from `args` (a JSON object), or the error text the page gets:
// "unknown command <name>", "command <name>: missing required argument '<key>'" or
// "command <name>: argument '<key>' must be <type>".
Result<CommandArgs> decode_command_args(const std::string& command, const nlohmann::json& args);
// The same from the JSON text a page sends (null or empty text counts as no arguments; anything
// but an object is an error).
Result<CommandArgs> decode_command_args(const std::string& command, std::string_view json_text);

}  // namespace veltrane
