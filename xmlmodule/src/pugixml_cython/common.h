// Shared helpers of the XML document module: traceback entries, argument binding,
// exact type tests and the default translation of native exceptions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

namespace pxml {

// The module's namespace, recorded by the execution step.
extern PyObject* g_module_dict;

inline constexpr const char* kModuleName = "pugixml_cython.pugixml";
inline constexpr const char* kFileMain = "src/pugixml_cython/pugixml";
inline constexpr const char* kFileWrapper = "src/pugixml_cython/pugiwrapper";
inline constexpr const char* kFileEnum = "string.to_py";

// Adds a traceback entry for `name` (already module-qualified) to the pending exception.
void add_traceback(const char* name, int line, const char* file = kFileMain);

// Sets the Python exception that matches the native exception being handled.
// Leaves an already pending Python exception alone.
void translate_native_exception();

// Argument binding for the module's methods (vector calls, keyword names apart).
bool bind_none(const char* fname, Py_ssize_t nargs, PyObject* kwnames);
// Binds exactly one parameter `pname`; returns a borrowed reference or nullptr with TypeError set.
PyObject* bind_one(const char* fname, const char* pname, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames);
void raise_arg_count(const char* fname, Py_ssize_t expected, Py_ssize_t given);

// The pickling refusals of both classes: `__reduce__()` and `__setstate__(state)` bind their
// arguments like every other method, then raise TypeError.
PyObject* refuse_reduce(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* refuse_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames);

// Exact type test of a parameter. `note_for_subclass` adds the fixed note when the value is
// an instance of a subclass of `expected`.
bool arg_type_ok(PyObject* value, PyTypeObject* expected, bool none_allowed, const char* pname,
                 bool note_for_subclass);

// Converts an int-like object to a signed 32-bit node type number (integer protocol).
// Returns false with an exception set on failure.
bool to_int32(PyObject* value, int32_t* out);

}  // namespace pxml
