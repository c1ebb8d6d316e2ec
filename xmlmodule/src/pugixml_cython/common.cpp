/*
 * Turns argument mistakes and native failures into Python exceptions for the module's methods.
 * Each method first binds its vector-call arguments with bind_none or bind_one, then checks types
 * with arg_type_ok and converts node type numbers with to_int32, so a bad call fails before any
 * work is done. A catch block calls translate_native_exception to turn the caught C++ exception
 * into a Python one. add_traceback then adds the method's frame to whatever exception is pending.
 */
#include "common.h"

#include <climits>
#include <ios>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace pxml {

void add_traceback(const char* name, int line, const char* file) {
  // Does nothing when no exception is pending, so every failure path can call it without checking
  // first.
  if (PyErr_Occurred()) _PyTraceback_Add(name, file, line);
}

// Must be called from inside a catch block: the bare throw below rethrows the exception being
// handled. Returning early keeps a Python exception that was already set before the native one.
void translate_native_exception() {
  if (PyErr_Occurred()) return;
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const std::bad_cast& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const std::bad_typeid& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const std::domain_error& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const std::invalid_argument& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const std::ios_base::failure& e) {
    PyErr_SetString(PyExc_IOError, e.what());
  } catch (const std::out_of_range& e) {
    PyErr_SetString(PyExc_IndexError, e.what());
  } catch (const std::overflow_error& e) {
    PyErr_SetString(PyExc_OverflowError, e.what());
  } catch (const std::range_error& e) {
    PyErr_SetString(PyExc_ArithmeticError, e.what());
  } catch (const std::underflow_error& e) {
    PyErr_SetString(PyExc_ArithmeticError, e.what());
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "Unknown exception");
  }
}

void raise_arg_count(const char* fname, Py_ssize_t expected, Py_ssize_t given) {
  // For example, fname "clear", expected 0, given 2 gives "clear() takes exactly 0 positional
  // arguments (2 given)". The plural "s" is dropped only when expected is 1.
  PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
               fname, "exactly", expected, expected == 1 ? "" : "s", given);
}

bool bind_none(const char* fname, Py_ssize_t nargs, PyObject* kwnames) {
  if (nargs > 0) {
    raise_arg_count(fname, 0, nargs);
    return false;
  }
  // Any keyword at all is an error here, and only the first name is reported.
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, 0);
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", fname);
    } else {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fname, key);
    }
    return false;
  }
  return true;
}

namespace {
constexpr const char* kReduceMessage = "no default __reduce__ due to non-trivial __cinit__";
}

// Binding first means a call with wrong arguments reports that error, and only a well-formed call
// gets the pickling refusal. When binding fails, its TypeError is the one returned.
PyObject* refuse_reduce(PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kwnames) {
  if (bind_none("__reduce__", nargs, kwnames)) PyErr_SetString(PyExc_TypeError, kReduceMessage);
  return nullptr;
}

PyObject* refuse_setstate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  if (bind_one("__setstate__", "state", args, nargs, kwnames)) {
    PyErr_SetString(PyExc_TypeError, kReduceMessage);
  }
  return nullptr;
}

// Returns -1 for a name that is not a str, 1 for a match and 0 otherwise.
static int keyword_matches(PyObject* key, const char* pname) {
  if (!PyUnicode_Check(key)) return -1;
  return PyUnicode_CompareWithASCIIString(key, pname) == 0 ? 1 : 0;
}

PyObject* bind_one(const char* fname, const char* pname, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) {
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  // Fails on two or more positionals, and on no positional with no keywords. One positional plus
  // keywords still goes on to the keyword checks.
  if (nargs > 1 || (nkw == 0 && nargs != 1)) {
    raise_arg_count(fname, 1, nargs);
    return nullptr;
  }
  // In a vector call, the keyword values follow the positionals, at args[nargs + i].
  PyObject* value = nargs == 1 ? args[0] : nullptr;
  if (nkw == 0) return value;
  if (!value) {
    for (Py_ssize_t i = 0; i < nkw; ++i) {
      if (keyword_matches(PyTuple_GET_ITEM(kwnames, i), pname) == 1) {
        value = args[nargs + i];
        break;
      }
    }
    if (!value) {
      // For example, f(other=1) finds no match and is reported as "takes exactly 1 positional
      // argument (0 given)" before the unknown name is named.
      raise_arg_count(fname, 1, 0);
      return nullptr;
    }
  }
  // Every keyword left over is either a second value for the parameter or unknown.
  bool taken_by_keyword = nargs == 0;
  // For example, f(x=1) with pname "x" lets its one matching keyword supply the value, while f(1,
  // x=2) reaches the "multiple values" error. The first unknown or non-str name ends the loop.
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, i);
    int m = keyword_matches(key, pname);
    if (m < 0) {
      PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", fname);
      return nullptr;
    }
    if (m == 1) {
      if (taken_by_keyword) {
        taken_by_keyword = false;  // the one keyword that supplied the value
        continue;
      }
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", fname,
                   key);
      return nullptr;
    }
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fname, key);
    return nullptr;
  }
  return value;
}

#ifdef PUGIXML_ACCEPT_BUILTIN_SUBCLASSES
static constexpr bool kExactBuiltins = false;
#else
static constexpr bool kExactBuiltins = true;
#endif

bool arg_type_ok(PyObject* value, PyTypeObject* expected, bool none_allowed, const char* pname,
                 bool note_for_subclass) {
  // An exact type always passes, and so does None when allowed. A subclass passes only when the
  // module is built with PUGIXML_ACCEPT_BUILTIN_SUBCLASSES.
  if (Py_TYPE(value) == expected) return true;
  if (none_allowed && value == Py_None) return true;
  bool is_subclass = PyObject_TypeCheck(value, expected);
  if (is_subclass && !kExactBuiltins) return true;
  const char* sep = "";
  PyObject* note = PyUnicode_FromString(
      (is_subclass && note_for_subclass)
          ? "Subclasses of built-in types are refused here, more strictly than the standard "
            "type hints require. Build the module with the CMake option "
            "PUGIXML_ACCEPT_BUILTIN_SUBCLASSES=ON to accept them."
          : "");
  // A failed note leaves the exception from PyUnicode_FromString pending.
  if (!note) return false;
  // The ". " separator and the note appear only together. Otherwise the message ends right after
  // the closing parenthesis.
  if (is_subclass && note_for_subclass) sep = ". ";
  PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)%s%U",
               pname, expected->tp_name, Py_TYPE(value)->tp_name, sep, note);
  Py_DECREF(note);
  return false;
}

bool to_int32(PyObject* value, int32_t* out) {
  PyObject* number = nullptr;
  // An int or int subclass (bool too: True gives 1) is taken as it is. Other objects must provide
  // nb_int.
  if (PyLong_Check(value)) {
    number = Py_NewRef(value);
  } else {
    PyNumberMethods* nb = Py_TYPE(value)->tp_as_number;
    if (!nb || !nb->nb_int) {
      PyErr_SetString(PyExc_TypeError, "an integer is required");
      return false;
    }
    Py_INCREF(value);  // user code runs in __int__: keep the object alive meanwhile
    number = nb->nb_int(value);
    Py_DECREF(value);
    if (!number) return false;
    if (!PyLong_CheckExact(number)) {
      if (!PyLong_Check(number)) {
        PyErr_Format(PyExc_TypeError, "__int__ returned non-int (type %.200s)",
                     Py_TYPE(number)->tp_name);
        Py_DECREF(number);
        return false;
      }
      // An int subclass returned by __int__ is only warned about. When warnings are turned into
      // errors, the conversion fails.
      if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1,
                           "__int__ returned non-int (type %.200s).  The ability to return an "
                           "instance of a strict subclass of int is deprecated, and may be "
                           "removed in a future version of Python.",
                           Py_TYPE(number)->tp_name) < 0) {
        Py_DECREF(number);
        return false;
      }
    }
  }
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(number, &overflow);
  Py_DECREF(number);
  // -1 is a valid value, so only a pending error marks a failed conversion.
  if (v == -1 && PyErr_Occurred()) return false;
  // The overflow flag covers values outside long long, and the comparisons cover the int32 range.
  // For example, 2**31 gives v = 2147483648 > INT32_MAX and raises OverflowError, while -2**31
  // fits.
  if (overflow || v < INT32_MIN || v > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace pxml
