// Translation of exceptions thrown by the XPath engine into Python exceptions.
#pragma once

#include "common.h"

#include <pugixml.hpp>

#include <stdexcept>

namespace pxml {

using XPathHandler = void (*)(const pugi::xpath_exception&);
using RuntimeHandler = void (*)(const std::runtime_error&);
using AnyHandler = void (*)(const std::exception&);

// Must be called while a native exception is being handled, with the interpreter lock held.
// Tries the three handlers in order; true once one of them left a Python exception pending.
bool dispatch_native_exception(XPathHandler on_xpath, RuntimeHandler on_runtime, AnyHandler on_any);

void handle_xpath_exception(const pugi::xpath_exception& e);
void handle_runtime_error(const std::runtime_error& e);
void handle_anything(const std::exception& e);

// Turns the native exception being handled into a pending Python exception (always).
void custom_exception_handler();

}  // namespace pxml
