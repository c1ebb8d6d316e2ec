// The command table: the ten commands the pages may call, their arguments and how each runs. The
// arguments are read and checked before a body runs; a missing or mistyped required argument (or
// a mistyped optional one) is answered with an argument error and the body never runs.
#include <functional>

#include "app/bodies.h"
#include "app/shell.h"

namespace veltrane {

namespace {

class ArgReader {
 public:
  ArgReader(const std::string& command, const Json& args) : command_(command), args_(args) {}

  bool required_bool(const char* key, bool& out) {
    const Json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_boolean()) return mistyped(key, "a boolean");
    out = v->get<bool>();
    return true;
  }
  bool required_string(const char* key, std::string& out) {
    const Json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return mistyped(key, "a string");
    out = v->get<std::string>();
    return true;
  }
  bool optional_string(const char* key, std::optional<std::string>& out) {
    const Json* v = find(key);
    if (!v) return true;
    if (!v->is_string()) return mistyped(key, "a string or null");
    out = v->get<std::string>();
    return true;
  }
  bool optional_bool(const char* key, std::optional<bool>& out) {
    const Json* v = find(key);
    if (!v) return true;
    if (!v->is_boolean()) return mistyped(key, "a boolean or null");
    out = v->get<bool>();
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  // Absent and null count alike.
  const Json* find(const char* key) const {
    auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }
  bool missing(const char* key) {
    if (error_.empty()) error_ = "command " + command_ + ": missing required argument '" + key + "'";
    return false;
  }
  bool mistyped(const char* key, const char* want) {
    if (error_.empty()) error_ = "command " + command_ + ": argument '" + key + "' must be " + want;
    return false;
  }
  const std::string& command_;
  const Json& args_;
  std::string error_;
};

using Body = std::function<CommandResult(App&)>;

struct Row {
  const char* name;
  bool async;
  // Reads the arguments; the bound body, or the argument error.
  std::function<Result<Body>(ArgReader&)> bind;
};

Result<Body> bound(ArgReader& r, bool ok, Body body) {
  if (!ok) return fail(r.error());
  return body;
}

const std::vector<Row>& table() {
  static const std::vector<Row> rows = {
      {"list_monitors", true, [](ArgReader&) -> Result<Body> { return Body(list_monitors); }},
      {"dismiss_splash", true, [](ArgReader&) -> Result<Body> { return Body(dismiss_splash); }},
      {"reset_app_data", false,
       [](ArgReader& r) {
         bool wipe_models = false, wipe_all = false, quit = false;
         bool ok = r.required_bool("wipeModels", wipe_models) && r.required_bool("wipeAll", wipe_all) &&
                   r.required_bool("quit", quit);
         return bound(r, ok, [=](App& app) { return reset_app_data(app, wipe_models, wipe_all, quit); });
       }},
      {"open_external_url", false,
       [](ArgReader& r) {
         std::string url;
         bool ok = r.required_string("url", url);
         return bound(r, ok, [url](App& app) { return open_external_url(app, url); });
       }},
      {"open_display_window", true,
       [](ArgReader& r) {
         OpenDisplayRequest q;
         bool ok = r.required_string("session", q.session) && r.optional_string("channel", q.channel) &&
                   r.optional_string("theme", q.theme) && r.optional_string("monitor", q.monitor) &&
                   r.optional_bool("fullscreen", q.fullscreen) && r.optional_bool("sendBackground", q.send_background);
         return bound(r, ok, [q](App& app) { return open_display_window(app, q); });
       }},
      {"close_display_window", true,
       [](ArgReader& r) {
         std::string session;
         std::optional<std::string> channel;
         bool ok = r.required_string("session", session) && r.optional_string("channel", channel);
         return bound(r, ok, [=](App& app) { return close_display_window(app, session, channel); });
       }},
      {"exit_display_fullscreen", true,
       [](ArgReader& r) {
         std::string session;
         std::optional<std::string> channel;
         bool ok = r.required_string("session", session) && r.optional_string("channel", channel);
         return bound(r, ok, [=](App& app) { return exit_display_fullscreen(app, session, channel); });
       }},
      {"register_virtual_camera", true, [](ArgReader&) -> Result<Body> { return Body(register_virtual_camera); }},
      {"unregister_virtual_camera", true, [](ArgReader&) -> Result<Body> { return Body(unregister_virtual_camera); }},
      {"open_microphone_settings", false, [](ArgReader&) -> Result<Body> { return Body(open_microphone_settings); }},
  };
  return rows;
}

const Row* row(const std::string& name) {
  for (const Row& r : table())
    if (name == r.name) return &r;
  return nullptr;
}

}  // namespace

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  for (const Row& r : table()) names.push_back(r.name);
  return names;
}

Status check_command_args(const std::string& command, const Json& args) {
  const Row* r = row(command);
  if (!r) return fail("unknown command " + command);
  ArgReader reader(command, args);
  auto body = r->bind(reader);
  if (!body) return Error{body.error()};
  return {};
}

bool dispatch_command(const fw::Invocation& call) {
  const Row* r = row(call.command);
  if (!r) return false;
  ArgReader reader(call.command, call.args);
  Result<Body> body = r->bind(reader);
  if (!body) {
    call.reject(body.error());
    return true;
  }
  if (!r->async) {
    call.respond((*body)(call.app));
    return true;
  }
  call.app.spawn([&app = call.app, body = std::move(*body), respond = call.respond] { respond(body(app)); });
  return true;
}

}  // namespace veltrane
