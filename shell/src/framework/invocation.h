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

// The program's own command table: answers false for a name it does not know, which the framework
// then rejects with its unknown-command error.
using CommandHandler = std::function<bool(const Invocation&)>;

}  // namespace veltrane::fw
