// The command table: the ten commands the pages may call, their arguments (app/command_args) and
// how each runs. A missing or mistyped required argument (or a mistyped optional one) is answered
// with an argument error and the body never runs.
#include <functional>
#include <map>

#include "app/command_args.h"
#include "app/shell.h"
#include "app/system_links.h"
#include "backend/startup.h"
#include "camera/camera_commands.h"
#include "display/display_commands.h"

namespace veltrane {

namespace {

using fw::App;
using Body = std::function<CommandResult(App&)>;

// The body of `command` bound to its decoded arguments.
Body bound_body(const std::string& command, const CommandArgs& args) {
  // The variant alternative that holds the arguments picks the body. Each lambda captures its own
  // copy, so an asynchronous body does not depend on the decoded arguments after dispatch returns.
  if (const auto* a = std::get_if<ResetArgs>(&args))
    return [a = *a](App& app) { return backend::reset_app_data(app, a.wipe_models, a.wipe_all, a.quit); };
  if (const auto* a = std::get_if<UrlArgs>(&args)) return [url = a->url](App& app) { return open_external_url(app, url); };
  if (const auto* q = std::get_if<OpenDisplayRequest>(&args)) {
    // The display module's request is filled positionally, so its fields must stay in the same
    // order as the decoded struct's, or values would silently land in the wrong field.
    const display::OpenDisplayRequest r{q->session, q->channel,    q->theme,
                                        q->monitor, q->fullscreen, q->send_background};
    return [r](App& app) { return display::open_display_window(app, r); };
  }
  if (const auto* t = std::get_if<DisplayTarget>(&args)) {
    // DisplayTarget serves two commands, so the name picks which one.
    if (command == "close_display_window")
      return [t = *t](App& app) { return display::close_display_window(app, t.session, t.channel); };
    return [t = *t](App& app) { return display::exit_display_fullscreen(app, t.session, t.channel); };
  }
  static const std::map<std::string, Body> plain = {
      {"list_monitors", [](App& app) { return display::list_monitors(app); }},
      {"dismiss_splash", backend::dismiss_splash},
      {"register_virtual_camera", [](App& app) { return camera::register_virtual_camera(app); }},
      {"unregister_virtual_camera", [](App& app) { return camera::unregister_virtual_camera(app); }},
      {"open_microphone_settings", open_microphone_settings},
  };
  // Only NoArgs reaches here, and decoding yields it for exactly the five names in this map.
  return plain.at(command);
}

const CommandSpec* spec(const std::string& name) {
  for (const CommandSpec& s : command_specs())
    if (name == s.name) return &s;
  return nullptr;
}

}  // namespace

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const CommandSpec& s : command_specs()) names.push_back(s.name);
  return names;
}

bool dispatch_command(const fw::Invocation& call) {
  const CommandSpec* s = spec(call.command);
  // false means the name is not in the table, so this dispatcher did not handle the call.
  if (!s) return false;
  Result<CommandArgs> args = decode_command_args(call.command, call.args);
  if (!args) {
    // An argument error is answered to the page and still counts as handled; the body never runs.
    call.reject(args.error());
    return true;
  }
  Body body = bound_body(call.command, *args);
  if (!s->async) {
    call.respond(body(call.app));
    return true;
  }
  // The worker task copies respond, moves the body in and keeps only a reference to the app, so it
  // does not depend on call after this returns.
  call.app.spawn([&app = call.app, body = std::move(body), respond = call.respond] { respond(body(app)); });
  return true;
}

}  // namespace veltrane
