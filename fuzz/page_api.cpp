// A page's call as the shell decodes it: the JSON text of the arguments made into an object, the
// access rules asked for the calling window, then the program's command table reading and
// checking the arguments before a body runs. The bodies are fakes that answer what they were
// given, so a body that ran can be checked against the arguments the page sent; the access
// rules are asked for every command, the framework's own ("area|command") included.
// Input: NUL-separated fields: the command, the arguments' JSON text, the calling window's label
// ("main" when absent). Limits: 4 KiB input, 5 s per input, 2 GiB.
#include <algorithm>

#include "app/command_args.h"
#include "app/shell.h"
#include "app/system_links.h"
#include "backend/startup.h"
#include "camera/camera_commands.h"
#include "config/access.h"
#include "display/display_commands.h"
#include "fake_app.h"
#include "fuzz_input.h"

namespace veltrane {

using fw::App;
using fw::Json;

namespace {

// What the last body was given: its name and its arguments (an absent optional one as null).
std::string g_body;
Json g_given;

CommandResult ran(const char* name, Json given) {
  g_body = name;
  g_given = std::move(given);
  return g_given;
}

Json optional(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
Json optional(const std::optional<bool>& v) { return v ? Json(*v) : Json(); }

}  // namespace

// The command table's bodies, replaced for the target.
CommandResult backend::dismiss_splash(App&) { return ran("dismiss_splash", Json::object()); }
CommandResult backend::reset_app_data(App&, bool wipe_models, bool wipe_all, bool quit) {
  return ran("reset_app_data", {{"wipeModels", wipe_models}, {"wipeAll", wipe_all}, {"quit", quit}});
}
CommandResult open_external_url(App&, const std::string& url) { return ran("open_external_url", {{"url", url}}); }
CommandResult open_microphone_settings(App&) { return ran("open_microphone_settings", Json::object()); }
CommandResult display::list_monitors(App&) { return ran("list_monitors", Json::object()); }
CommandResult display::open_display_window(App&, const display::OpenDisplayRequest& q) {
  return ran("open_display_window", {{"session", q.session},
                                     {"channel", optional(q.channel)},
                                     {"theme", optional(q.theme)},
                                     {"monitor", optional(q.monitor)},
                                     {"fullscreen", optional(q.fullscreen)},
                                     {"sendBackground", optional(q.send_background)}});
}
CommandResult display::close_display_window(App&, const std::string& session, const std::optional<std::string>& channel) {
  return ran("close_display_window", {{"session", session}, {"channel", optional(channel)}});
}
CommandResult display::exit_display_fullscreen(App&, const std::string& session,
                                               const std::optional<std::string>& channel) {
  return ran("exit_display_fullscreen", {{"session", session}, {"channel", optional(channel)}});
}
CommandResult camera::register_virtual_camera(App&) { return ran("register_virtual_camera", Json::object()); }
CommandResult camera::unregister_virtual_camera(App&) { return ran("unregister_virtual_camera", Json::object()); }

}  // namespace veltrane

using veltrane::Json;

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// "command <name>: missing required argument '<key>'" or "command <name>: argument '<key>' must
// be <type>", naming a key the arguments lack, hold as null or hold with another type.
bool is_argument_error(const std::string& error, const std::string& command, const Json& args) {
  const std::string head = "command " + command + ": ";
  if (!starts_with(error, head)) return false;
  const std::string rest = error.substr(head.size());
  const std::string missing = "missing required argument '";
  if (starts_with(rest, missing) && rest.back() == '\'') {
    const std::string key = rest.substr(missing.size(), rest.size() - missing.size() - 1);
    return !args.contains(key) || args[key].is_null();
  }
  const std::string argument = "argument '";
  const size_t end = rest.find("' must be ");
  if (!starts_with(rest, argument) || end == std::string::npos) return false;
  const std::string key = rest.substr(argument.size(), end - argument.size());
  const std::string type = rest.substr(end + 10);
  if (!args.contains(key)) return false;
  const Json& value = args[key];
  if (type == "a string") return !value.is_string() && !value.is_null();
  if (type == "a boolean") return !value.is_boolean() && !value.is_null();
  if (type == "a string or null") return !value.is_string() && !value.is_null();
  if (type == "a boolean or null") return !value.is_boolean() && !value.is_null();
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = fuzz::fields(fuzz::as_text(data, size), 3);
  const std::string& command = fields[0];
  const std::string text = fields.size() > 1 ? fields[1] : "";
  const std::string label = fields.size() > 2 ? fields[2] : "main";

  // The channel's text becomes an object, or the call is refused with the one error.
  veltrane::Result<Json> args = veltrane::fw::call_arguments(command, text);
  if (!args) {
    FUZZ_CHECK(args.error() == "the arguments of " + command + " must be a JSON object");
    return 0;
  }
  FUZZ_CHECK(args->is_object());

  // Only framework commands are under the access rules, and every grant names one.
  if (veltrane::config::access_rules().allows(label, command)) FUZZ_CHECK(command.find('|') != std::string::npos);

  veltrane::fw::FakeApp app;
  std::vector<veltrane::Result<Json>> answers;
  veltrane::g_body.clear();
  const bool known = veltrane::dispatch_command(
      {app, label, command, *args, [&answers](veltrane::Result<Json> r) { answers.push_back(std::move(r)); }});
  app.run_tasks();
  const std::vector<std::string> names = veltrane::command_names();
  FUZZ_CHECK(known == (std::find(names.begin(), names.end(), command) != names.end()));
  if (!known) {
    FUZZ_CHECK(answers.empty() && veltrane::g_body.empty());
    return 0;
  }
  // One answer: the argument error before any body ran, or the body's answer. The body got what
  // the page sent: every argument it takes as given (an absent optional one as null), and the
  // same check without running anything agrees.
  FUZZ_CHECK(answers.size() == 1);
  const auto checked = veltrane::decode_command_args(command, *args);
  if (!answers[0]) {
    FUZZ_CHECK(veltrane::g_body.empty());
    FUZZ_CHECK(is_argument_error(answers[0].error(), command, *args));
    FUZZ_CHECK(!checked && checked.error() == answers[0].error());
    return 0;
  }
  FUZZ_CHECK(checked && veltrane::g_body == command);
  for (const auto& [key, value] : veltrane::g_given.items())
    FUZZ_CHECK(value == (args->contains(key) ? (*args)[key] : Json()));
  // The answer goes back to the page as JSON text.
  FUZZ_CHECK(!answers[0]->dump().empty());
  return 0;
}
