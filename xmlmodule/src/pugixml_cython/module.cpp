// Module definition of pugixml_cython.pugixml: multi-phase initialisation, one module object
// per process, the C-level function table and the module-level imports.
#include "function.h"
#include "node_type.h"
#include "objects.h"

namespace pxml {

// This is the borrowed dict of the recorded module, set in module_exec. make_function stores it as
// __globals__, and the import helpers use it as their namespace.
PyObject* g_module_dict = nullptr;

namespace {

PyObject* g_module = nullptr;  // the recorded module object
// This records the interpreter that first created the module and is -1 until then.
int64_t g_interpreter_id = -1;

// A consumer must pass this exact string to PyCapsule_GetPointer.
constexpr const char* kCapiSignature =
    "PyObject *(__pyx_t_14pugixml_cython_7pugixml_cpp_string_map &)";

// A missing spec attribute is skipped. With none_allowed false, a None value is also skipped, so a
// spec without search locations sets no __path__.
int copy_spec_attr(PyObject* spec, PyObject* module_dict, const char* from, const char* to,
                   bool none_allowed) {
  PyObject* value = PyObject_GetAttrString(spec, from);
  if (!value) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    return 0;
  }
  int rc = 0;
  if (none_allowed || value != Py_None) rc = PyDict_SetItemString(module_dict, to, value);
  Py_DECREF(value);
  return rc;
}

// A second interpreter is refused with ImportError. Within the same interpreter, once a module
// exists, the same object is returned, and module_exec then sees it and returns 0.
PyObject* module_create(PyObject* spec, PyModuleDef*) {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return nullptr;
  if (g_interpreter_id == -1) {
    g_interpreter_id = id;
  } else if (g_interpreter_id != id) {
    PyErr_SetString(PyExc_ImportError,
                    "Interpreter change detected - this module can only be loaded into one "
                    "interpreter per process.");
    return nullptr;
  }
  if (g_module) return Py_NewRef(g_module);
  PyObject* name = PyObject_GetAttrString(spec, "name");
  if (!name) return nullptr;
  PyObject* module = PyModule_NewObject(name);
  Py_DECREF(name);
  if (!module) return nullptr;
  PyObject* dict = PyModule_GetDict(module);
  if (copy_spec_attr(spec, dict, "loader", "__loader__", true) < 0 ||
      copy_spec_attr(spec, dict, "origin", "__file__", true) < 0 ||
      copy_spec_attr(spec, dict, "parent", "__package__", true) < 0 ||
      copy_spec_attr(spec, dict, "submodule_search_locations", "__path__", false) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

// Looks a global up in the namespace, then in builtins; NameError when neither has it.
PyObject* get_global(const char* name) {
  // Both lookups are borrowed, and the caller gets a new reference.
  PyObject* v = PyDict_GetItemString(g_module_dict, name);
  if (!v) v = PyDict_GetItemString(PyEval_GetBuiltins(), name);
  if (!v) {
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    return nullptr;
  }
  return Py_NewRef(v);
}

// sys.modules[name] is reused when present, but only if it already has `wanted` (when that is
// given). Otherwise the module is imported with this module's dict as globals and [wanted] as
// fromlist, so a submodule named `wanted` is loaded too.
PyObject* import_module(const char* name, const char* wanted) {
  PyObject* module_name = PyUnicode_FromString(name);
  if (!module_name) return nullptr;
  PyObject* module = PyImport_GetModule(module_name);
  // A failed lookup in sys.modules falls through to a real import.
  if (!module && PyErr_Occurred()) PyErr_Clear();
  if (module && wanted) {
    int has = PyObject_HasAttrString(module, wanted);
    if (!has) Py_CLEAR(module);
  }
  if (!module) {
    PyObject* locals = PyDict_New();
    PyObject* fromlist = wanted ? Py_BuildValue("[s]", wanted) : nullptr;
    if (locals && (!wanted || fromlist)) {
      module = PyImport_ImportModuleLevelObject(module_name, g_module_dict, locals, fromlist, 0);
    }
    Py_XDECREF(locals);
    Py_XDECREF(fromlist);
  }
  Py_DECREF(module_name);
  return module;
}

// When the attribute is missing, sys.modules["<module>.<wanted>"] is tried. Every failure ends as
// ImportError "cannot import name".
int import_name(const char* module_name, const char* wanted) {
  PyObject* module = import_module(module_name, wanted);
  if (!module) return -1;
  PyObject* value = PyObject_GetAttrString(module, wanted);
  if (!value && PyErr_ExceptionMatches(PyExc_AttributeError)) {
    PyErr_Clear();
    const char* own = PyModule_GetName(module);
    if (own) {
      PyObject* full = PyUnicode_FromFormat("%s.%s", own, wanted);
      if (full) {
        value = PyImport_GetModule(full);
        Py_DECREF(full);
      }
    }
    if (!value) {
      PyErr_Clear();
      PyErr_Format(PyExc_ImportError, "cannot import name %s", wanted);
    }
  } else if (!value) {
    PyErr_Clear();
    PyErr_Format(PyExc_ImportError, "cannot import name %s", wanted);
  }
  Py_DECREF(module);
  if (!value) return -1;
  int rc = PyDict_SetItemString(g_module_dict, wanted, value);
  Py_DECREF(value);
  return rc;
}

// This binds sys and typing.Iterator, then picks where Self comes from. If sys.version_info >= (3,
// 11) it imports typing.Self; for example, (3, 10, 4) compares lower and gives
// typing_extensions.Self.
int module_level_imports() {
  PyObject* sys = import_module("sys", nullptr);
  if (!sys) return -1;
  int rc = PyDict_SetItemString(g_module_dict, "sys", sys);
  Py_DECREF(sys);
  if (rc < 0 || import_name("typing", "Iterator") < 0) return -1;
  PyObject* sys_global = get_global("sys");
  if (!sys_global) return -1;
  PyObject* version_info = PyObject_GetAttrString(sys_global, "version_info");
  Py_DECREF(sys_global);
  if (!version_info) return -1;
  PyObject* bound = Py_BuildValue("(ii)", 3, 11);
  PyObject* cmp = bound ? PyObject_RichCompare(version_info, bound, Py_GE) : nullptr;
  Py_DECREF(version_info);
  Py_XDECREF(bound);
  if (!cmp) return -1;
  int recent = PyObject_IsTrue(cmp);
  Py_DECREF(cmp);
  if (recent < 0) return -1;
  return import_name(recent ? "typing" : "typing_extensions", "Self");
}

// An existing __pyx_capi__ dict is reused; otherwise a new one is made and set on the module.
// _attribute_map_to_dict is then added as a capsule carrying kCapiSignature.
int publish_capi() {
  PyObject* key = PyUnicode_FromString("__pyx_capi__");
  if (!key) return -1;
  PyObject* capi = PyDict_GetItemWithError(g_module_dict, key);
  Py_DECREF(key);
  if (!capi && PyErr_Occurred()) return -1;
  if (capi) {
    Py_INCREF(capi);
  } else {
    capi = PyDict_New();
    if (!capi) return -1;
    if (PyObject_SetAttrString(g_module, "__pyx_capi__", capi) < 0) {
      Py_DECREF(capi);
      return -1;
    }
  }
  PyObject* (*fn)(cpp_string_map&) = _attribute_map_to_dict;
  PyObject* capsule = PyCapsule_New(reinterpret_cast<void*>(fn), kCapiSignature, nullptr);
  int rc = capsule ? PyDict_SetItemString(capi, "_attribute_map_to_dict", capsule) : -1;
  Py_XDECREF(capsule);
  Py_DECREF(capi);
  return rc;
}

// Order matters here. The function and generator types are readied before the document and element
// types, and methods are bound last, once the imports have filled the module dict. Running exec
// again on the recorded module returns 0, while any other module fails.
int module_exec(PyObject* module) {
  if (g_module) {
    if (g_module == module) return 0;
    PyErr_SetString(PyExc_RuntimeError,
                    "Module 'pugixml' has already been imported. Re-initialisation is not "
                    "supported.");
    return -1;
  }
  g_module = Py_NewRef(module);
  g_module_dict = PyModule_GetDict(module);
  bool constants_made = false;
  {
    PyObject* builtins = PyImport_AddModule("builtins");
    if (!builtins || PyObject_SetAttrString(module, "__builtins__", builtins) < 0) goto fail;

    // Py_Version holds the major version in its top byte and the minor in the next one. A mismatch
    // with 3.11 only warns, unless warnings are raised as errors.
    unsigned long major = (Py_Version >> 24) & 0xff, minor = (Py_Version >> 16) & 0xff;
    if (major != 3 || minor != 11) {
      char message[200];
      PyOS_snprintf(message, sizeof message,
                    "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                    3, 11, kModuleName, "does not match", static_cast<int>(major),
                    static_cast<int>(minor));
      if (PyErr_WarnEx(nullptr, message, 1) < 0) goto fail;
    }
    // From here on, a failure also adds an init entry to the traceback.
    constants_made = true;
    if (setup_function_type() < 0 || setup_generator_type() < 0) goto fail;

    // The module is registered in sys.modules under kModuleName only when no entry exists yet.
    PyObject* modules = PyImport_GetModuleDict();
    if (!PyDict_GetItemString(modules, kModuleName) &&
        PyDict_SetItemString(modules, kModuleName, module) < 0) {
      goto fail;
    }
    // This only checks that builtins has super, reporting a missing one as NameError.
    PyObject* super_obj = PyObject_GetAttrString(builtins, "super");
    if (!super_obj) {
      if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", "super");
      }
      goto fail;
    }
    Py_DECREF(super_obj);

    if (publish_capi() < 0) goto fail;
    if (setup_document_type(module) < 0 || setup_element_type(module) < 0) goto fail;
    if (make_node_type(g_module_dict) < 0) goto fail;
    if (module_level_imports() < 0) goto fail;
    if (bind_document_methods() < 0 || bind_element_methods() < 0) goto fail;
    PyObject* test = PyDict_New();
    if (!test) goto fail;
    int rc = PyDict_SetItemString(g_module_dict, "__test__", test);
    Py_DECREF(test);
    if (rc < 0) goto fail;
  }
  return 0;
// Dropping g_module lets a later import run module_exec again instead of hitting the
// re-initialisation error.
fail:
  if (constants_made) add_traceback("init pugixml_cython.pugixml", __LINE__);
  Py_CLEAR(g_module);
  return -1;
}

PyModuleDef_Slot module_slots[] = {{Py_mod_create, reinterpret_cast<void*>(module_create)},
                                   {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
                                   {0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "pugixml", nullptr, 0, nullptr, module_slots,
                          nullptr, nullptr, nullptr};

}  // namespace

}  // namespace pxml

// With multi-phase init, the interpreter calls module_create and then module_exec through the
// slots in module_def.
PyMODINIT_FUNC PyInit_pugixml() { return PyModuleDef_Init(&pxml::module_def); }
