// Function objects for the classes' Python-level methods: callable like Python functions,
// bound as methods on attribute access, carrying a qualified name, docstring, annotations,
// globals and a code object for introspection.
#pragma once

#include "common.h"

#include <initializer_list>
#include <utility>

namespace pxml {

// self is the bound instance (or the class for class methods); args exclude it.
using MethodImpl = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);

struct FunctionDef {
  const char* name;
  const char* qualname;
  const char* doc;  // may be null
  MethodImpl impl;
  PyTypeObject* owner;  // instances of this type only; null: no self is split off
  const char* params;   // parameter list of the code object, e.g. "self, xpath"
  bool generator;
};

int setup_function_type();
// Returns a new function object; `annotations` may be null (a new empty dict is used).
PyObject* make_function(const FunctionDef& def, PyObject* module_name, PyObject* annotations);
// Makes a code object named `name` with the given parameter list.
PyObject* make_code(const char* name, const char* params, bool generator);
// Stores `func` under its name in the type's dictionary, in place of what readying put there.
int install_in_type(PyTypeObject* type, const char* name, PyObject* func);
bool is_module_function(PyObject* obj);

// A new annotation dict holding the given entries in order, or null with an exception set.
PyObject* make_annotations(std::initializer_list<std::pair<const char*, const char*>> items);
// Makes the function of `def` and installs it on def.owner. Consumes `annotations_dict`.
int bind_method(const FunctionDef& def, PyObject* annotations_dict);

// The bound `Element.walk` function, to recognise Elements whose walk is the module's own.
extern PyObject* g_walk_function;

}  // namespace pxml
