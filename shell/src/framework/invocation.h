#pragma once
// One call from a page: the command, its JSON arguments, the calling window, and the way back.
#include <functional>
#include <memory>
#include <string>

#include "framework/app.h"

namespace veltrane::fw {

struct Invocation {
  App& app;
  std::string window;   // label of the calling window
  std::string command;  // "list_monitors", "window|minimize"
  Json args;            // always an object
  // Answers the page once (later answers are ignored); callable from any thread.
  std::function<void(Result<Json>)> respond;

  void resolve(Json value) const { respond(std::move(value)); }
  void reject(std::string message) const { respond(Error{std::move(message)}); }
};

// The arguments of a page's call from the JSON text its channel carried: an object (none or null
// counts as no arguments), or the error the page gets.
inline Result<Json> call_arguments(const std::string& command, const std::string& json_text) {
  Json args = Json::parse(json_text, nullptr, false);
  if (args.is_null()) return Json::object();
  if (!args.is_object()) return fail("the arguments of " + command + " must be a JSON object");
  return args;
}

// A string argument, or `fallback` when it is absent or of another type.
inline std::string string_arg_or(const Json& args, const char* key, std::string fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The program's own command table: answers false for a name it does not know, which the framework
// then rejects with its unknown-command error.
using CommandHandler = std::function<bool(const Invocation&)>;

}  // namespace veltrane::fw
