// Test-only extension: throws chosen native exceptions through the module's exception
// translation, so the tests can check every row of the dispatch and of the default table; and
// drives the hash map's native index with chosen keys (node_index_probe.cpp).
#include "common.h"
#include "pugiwrapper.h"

#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace probe {
PyObject* index_lookups(PyObject*, PyObject* args);
}

namespace {

[[noreturn]] void throw_kind(const std::string& kind, const char* message) {
  if (kind == "xpath") {
    pugi::xpath_parse_result result;
    result.error = message;
    throw pugi::xpath_exception(result);
  }
  if (kind == "runtime_error") throw std::runtime_error(message);
  if (kind == "range_error") throw std::range_error(message);
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "bad_cast") throw std::bad_cast();
  if (kind == "invalid_argument") throw std::invalid_argument(message);
  if (kind == "ios_failure") throw std::ios_base::failure(message);
  if (kind == "out_of_range") throw std::out_of_range(message);
  if (kind == "overflow_error") throw std::overflow_error(message);
  if (kind == "logic_error") throw std::logic_error(message);
  throw 42;  // not a standard exception
}

bool parse(PyObject* args, std::string* kind, const char** message) {
  const char* k;
  if (!PyArg_ParseTuple(args, "sy", &k, message)) return false;
  *kind = k;
  return true;
}

// The XPath searches' path: dispatch to the typed handlers, then the default table.
PyObject* through_handler(PyObject*, PyObject* args) {
  std::string kind;
  const char* message;
  if (!parse(args, &kind, &message)) return nullptr;
  try {
    throw_kind(kind, message);
  } catch (...) {
    pxml::custom_exception_handler();
  }
  return nullptr;
}

// Every other native operation's path: the default table alone.
PyObject* through_table(PyObject*, PyObject* args) {
  std::string kind;
  const char* message;
  if (!parse(args, &kind, &message)) return nullptr;
  try {
    throw_kind(kind, message);
  } catch (...) {
    pxml::translate_native_exception();
  }
  return nullptr;
}

PyObject* table_with_pending(PyObject*, PyObject*) {
  PyErr_SetString(PyExc_KeyError, "already pending");
  try {
    throw std::runtime_error("dropped");
  } catch (...) {
    pxml::translate_native_exception();
  }
  return nullptr;
}

PyObject* handler_without_exception(PyObject*, PyObject*) {
  pxml::custom_exception_handler();
  return nullptr;
}

PyMethodDef methods[] = {
    {"through_handler", through_handler, METH_VARARGS, nullptr},
    {"through_table", through_table, METH_VARARGS, nullptr},
    {"table_with_pending", table_with_pending, METH_NOARGS, nullptr},
    {"handler_without_exception", handler_without_exception, METH_NOARGS, nullptr},
    {"index_lookups", probe::index_lookups, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT, "pugiwrapper_probe", nullptr, -1, methods,
                      nullptr, nullptr, nullptr, nullptr};

}  // namespace

namespace pxml {
PyObject* g_module_dict = nullptr;
}

PyMODINIT_FUNC PyInit_pugiwrapper_probe() { return PyModule_Create(&module); }
