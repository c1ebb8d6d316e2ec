/*
 * Turns a command's JSON arguments into the typed variant its body takes, or into the first error
 * text found. ArgReader reads one key at a time, treats absent and null alike, and records only
 * the first failure. Each command chains its reads with &&, so reading stops at that failure. The
 * text overload parses without exceptions, then hands the object to the JSON overload.
 */
#include "app/command_args.h"

namespace veltrane {

namespace {

using Json = nlohmann::json;

// Holds references to the command name and the JSON, so it must not outlive either.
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
    // An absent or null optional key leaves out unset, so the body sees std::nullopt.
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
    // A non-object counts as having no keys: required reads then report missing, and optional ones
    // stay empty.
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }
  bool missing(const char* key) {
    // Only the first error is kept, so a later failed read cannot replace the message the page
    // gets.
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

// On success the filled struct becomes the result; otherwise it is dropped and the reader's first
// error is returned.
Result<CommandArgs> read(ArgReader& r, bool ok, CommandArgs args) {
  if (!ok) return fail(r.error());
  return args;
}

Result<CommandArgs> display_target(ArgReader& r) {
  DisplayTarget t;
  const bool ok = r.required_string("session", t.session) && r.optional_string("channel", t.channel);
  return read(r, ok, t);
}

}  // namespace

const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> specs = {
      {"list_monitors", true},        {"dismiss_splash", true},          {"reset_app_data", false},
      {"open_external_url", false},   {"open_display_window", true},     {"close_display_window", true},
      {"exit_display_fullscreen", true}, {"register_virtual_camera", true}, {"unregister_virtual_camera", true},
      {"open_microphone_settings", false},
  };
  return specs;
}

Result<CommandArgs> decode_command_args(const std::string& command, const Json& args) {
  ArgReader r(command, args);
  if (command == "reset_app_data") {
    ResetArgs a;
    // For {"wipeModels":true,"wipeAll":"yes"} the answer is "command reset_app_data: argument
    // 'wipeAll' must be a boolean", and quit is never read.
    const bool ok = r.required_bool("wipeModels", a.wipe_models) && r.required_bool("wipeAll", a.wipe_all) &&
                    r.required_bool("quit", a.quit);
    return read(r, ok, a);
  }
  if (command == "open_external_url") {
    UrlArgs a;
    return read(r, r.required_string("url", a.url), a);
  }
  if (command == "open_display_window") {
    OpenDisplayRequest q;
    const bool ok = r.required_string("session", q.session) && r.optional_string("channel", q.channel) &&
                    r.optional_string("theme", q.theme) && r.optional_string("monitor", q.monitor) &&
                    r.optional_bool("fullscreen", q.fullscreen) &&
                    r.optional_bool("sendBackground", q.send_background);
    return read(r, ok, q);
  }
  if (command == "close_display_window" || command == "exit_display_fullscreen") return display_target(r);
  // Any other name in the table takes no arguments. Keys it was sent are ignored, as unread extra
  // keys are for every command.
  for (const CommandSpec& spec : command_specs())
    if (command == spec.name) return CommandArgs{NoArgs{}};
  return fail("unknown command " + command);
}

Result<CommandArgs> decode_command_args(const std::string& command, std::string_view json_text) {
  // With exceptions off, bad syntax yields a discarded value. Empty text becomes null, and null
  // (also from the text "null") becomes an empty object. Arrays and scalars are rejected.
  Json args = json_text.empty() ? Json() : Json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (args.is_discarded()) return fail("the arguments of " + command + " must be a JSON object");
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return fail("the arguments of " + command + " must be a JSON object");
  return decode_command_args(command, args);
}

}  // namespace veltrane
