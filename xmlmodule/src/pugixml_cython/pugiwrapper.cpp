/*
 * Turns the native exception currently being handled into a pending Python exception.
 * custom_exception_handler checks that one is in flight. dispatch_native_exception then rethrows
 * it against three typed handlers in turn: XPath errors become ValueError, runtime_error becomes
 * RuntimeError, and any other std::exception becomes Exception. Whatever no handler turns into a
 * Python error goes to translate_native_exception, and each handler adds a traceback frame.
 */
#include "pugiwrapper.h"

#include <cstring>
#include <exception>

namespace pxml {

// Each stage rethrows the in-flight exception with a bare throw, so this must run inside a catch
// block. xpath_exception and runtime_error also derive from std::exception, so if a handler leaves
// nothing pending, the next stage still gets the exception. A non-standard throw, such as an int,
// matches no stage and gives false.
bool dispatch_native_exception(XPathHandler on_xpath, RuntimeHandler on_runtime, AnyHandler on_any) {
  try {
    throw;
  } catch (const pugi::xpath_exception& e) {
    on_xpath(e);
    if (PyErr_Occurred()) return true;
  } catch (...) {
  }
  try {
    throw;
  } catch (const std::runtime_error& e) {
    on_runtime(e);
    if (PyErr_Occurred()) return true;
  } catch (...) {
  }
  try {
    throw;
  } catch (const std::exception& e) {
    on_any(e);
    if (PyErr_Occurred()) return true;
  } catch (...) {
  }
  return false;
}

namespace {

// The decoding is strict ASCII: a message with a non-ASCII byte gives null with a
// UnicodeDecodeError pending.
PyObject* decode_message(const char* what) {
  size_t n = std::strlen(what);
  if (n == 0) return PyUnicode_FromStringAndSize(nullptr, 0);
  return PyUnicode_DecodeASCII(what, static_cast<Py_ssize_t>(n), nullptr);
}

void raise_with(PyObject* type, PyObject* message) {
  // If the instance cannot be built, that construction error stays pending in place of type.
  PyObject* exc = PyObject_CallOneArg(type, message);
  if (!exc) return;
  PyErr_SetObject(type, exc);
  Py_DECREF(exc);
}

void raise_message(PyObject* type, const char* what) {
  PyObject* message = decode_message(what);
  if (!message) return;  // the decoding error stands
  raise_with(type, message);
  Py_DECREF(message);
}

}  // namespace

void handle_xpath_exception(const pugi::xpath_exception& e) {
  raise_message(PyExc_ValueError, e.what());
  add_traceback("pugixml_cython.pugixml.handle_xpath_exception", __LINE__, kFileWrapper);
}

void handle_runtime_error(const std::runtime_error& e) {
  raise_message(PyExc_RuntimeError, e.what());
  add_traceback("pugixml_cython.pugixml.handle_runtime_error", __LINE__, kFileWrapper);
}

void handle_anything(const std::exception& e) {
  // The handled exception is saved before the decoding and restored after it; a decoding failure
  // is cleared and replaced by a fixed message.
  PyObject* handled = PyErr_GetHandledException();
  PyObject* message = decode_message(e.what());
  if (!message) {
    PyErr_Clear();
    message = PyUnicode_FromString("Unknown error");
  }
  PyErr_SetHandledException(handled);
  Py_XDECREF(handled);
  if (message) {
    raise_with(PyExc_Exception, message);
    Py_DECREF(message);
  }
  add_traceback("pugixml_cython.pugixml.handle_anything", __LINE__, kFileWrapper);
}

void custom_exception_handler() {
  if (!std::current_exception()) {
    PyErr_SetString(PyExc_SystemError,
                    "exception dispatch called while no native exception was being handled");
    return;
  }
  // No typed handler raised, so the exception is rethrown inside a catch block, where the default
  // table can inspect it.
  if (!dispatch_native_exception(handle_xpath_exception, handle_runtime_error, handle_anything)) {
    try {
      throw;
    } catch (...) {
      translate_native_exception();
    }
  }
  add_traceback("pugixml_cython.pugixml.custom_exception_handler", __LINE__, kFileWrapper);
}

}  // namespace pxml
