/*
 * Provides a Python-visible function type for natively written methods. Each object pairs a
 * MethodImpl pointer with the attributes that introspection reads: name, qualname, module, doc,
 * annotations, globals and code. Calls enter through the vectorcall slot, which splits off and
 * type-checks self when an owner type is set. Looking the function up on an instance binds it as a
 * method. make_function builds one object from a FunctionDef, make_code gives it a code object
 * compiled from a def stub, and bind_method stores it in the owner type's dict.
 */
#include "function.h"

#include <structmember.h>

#include <cstddef>
#include <string>

namespace pxml {

namespace {

// vectorcall must stay at the offset given in tp_vectorcall_offset. cname and cdoc keep the
// FunctionDef's pointers as they are, so those strings must outlive the object.
struct FunctionObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  MethodImpl impl;
  PyTypeObject* owner;
  const char* cname;
  const char* cdoc;
  PyObject* name;
  PyObject* qualname;
  PyObject* module;
  PyObject* doc;  // decoded on first read
  PyObject* annotations;
  PyObject* globals;
  PyObject* code;
};

// Only the header is set here; setup_function_type fills every slot before PyType_Ready.
PyTypeObject FunctionType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// Example: an owner-typed function called as f(elem, 'x') gets nargs 2. elem must pass
// PyObject_TypeCheck against owner, and impl then sees self=elem with one positional argument.
// kwnames passes through unchanged, so keyword values still follow the positional ones in args.
PyObject* fn_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf,
                        PyObject* kwnames) {
  auto* fn = reinterpret_cast<FunctionObject*>(callable);
  Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  if (!fn->owner) return fn->impl(nullptr, args, nargs, kwnames);
  if (nargs < 1) {
    PyErr_Format(PyExc_TypeError, "%.200s() %s", fn->cname, "needs an argument");
    return nullptr;
  }
  PyObject* self = args[0];
  if (!PyObject_TypeCheck(self, fn->owner)) {
    PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object",
                 fn->cname, fn->owner->tp_name, Py_TYPE(self)->tp_name);
    return nullptr;
  }
  return fn->impl(self, args + 1, nargs - 1, kwnames);
}

// On an instance this returns a bound method that later passes obj as args[0], which fn_vectorcall
// then checks. On the class, or with None, it returns the function itself.
PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject*) {
  if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

// owner, cname and cdoc hold no references and are not visited.
int fn_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  Py_VISIT(fn->name);
  Py_VISIT(fn->qualname);
  Py_VISIT(fn->module);
  Py_VISIT(fn->doc);
  Py_VISIT(fn->annotations);
  Py_VISIT(fn->globals);
  Py_VISIT(fn->code);
  return 0;
}

int fn_clear(PyObject* self) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  Py_CLEAR(fn->name);
  Py_CLEAR(fn->qualname);
  Py_CLEAR(fn->module);
  Py_CLEAR(fn->doc);
  Py_CLEAR(fn->annotations);
  Py_CLEAR(fn->globals);
  Py_CLEAR(fn->code);
  return 0;
}

// The object is untracked first so the collector never sees it half cleared.
void fn_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  fn_clear(self);
  Py_TYPE(self)->tp_free(self);
}

PyObject* fn_repr(PyObject* self) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  return PyUnicode_FromFormat("<function %S at %p>", fn->qualname ? fn->qualname : Py_None, self);
}

// The C docstring is decoded once and cached in doc. A null cdoc gives None and caches nothing.
PyObject* get_doc(PyObject* self, void*) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  if (!fn->doc) {
    if (!fn->cdoc) return Py_NewRef(Py_None);
    fn->doc = PyUnicode_FromString(fn->cdoc);
    if (!fn->doc) return nullptr;
  }
  return Py_NewRef(fn->doc);
}

// Clearing cdoc stops get_doc from decoding it again. Deletion stores None, so later reads give
// None rather than the C docstring.
int set_doc(PyObject* self, PyObject* value, void*) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  fn->cdoc = nullptr;
  Py_XSETREF(fn->doc, Py_XNewRef(value ? value : Py_None));
  return 0;
}

// An empty slot is refilled with a fresh dict on read, so the getter never returns None.
PyObject* get_annotations(PyObject* self, void*) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  if (!fn->annotations) {
    fn->annotations = PyDict_New();
    if (!fn->annotations) return nullptr;
  }
  return Py_NewRef(fn->annotations);
}

// A dict, None or deletion is accepted. None and deletion both empty the slot for get_annotations
// to refill.
int set_annotations(PyObject* self, PyObject* value, void*) {
  auto* fn = reinterpret_cast<FunctionObject*>(self);
  if (value && value != Py_None && !PyDict_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
    return -1;
  }
  Py_XSETREF(fn->annotations, value == Py_None ? nullptr : Py_XNewRef(value));
  return 0;
}

PyObject* get_none(PyObject*, void*) { Py_RETURN_NONE; }

// Deletion (null value) and non-str values both raise TypeError and leave the old string in place.
int set_string_member(PyObject** slot, PyObject* value, const char* what) {
  if (!value || !PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
    return -1;
  }
  Py_XSETREF(*slot, Py_NewRef(value));
  return 0;
}

PyObject* get_name(PyObject* self, void*) {
  return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->name);
}
int set_name(PyObject* self, PyObject* v, void*) {
  return set_string_member(&reinterpret_cast<FunctionObject*>(self)->name, v, "__name__");
}
PyObject* get_qualname(PyObject* self, void*) {
  return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->qualname);
}
int set_qualname(PyObject* self, PyObject* v, void*) {
  return set_string_member(&reinterpret_cast<FunctionObject*>(self)->qualname, v, "__qualname__");
}

PyGetSetDef fn_getset[] = {
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__defaults__", get_none, nullptr, nullptr, nullptr},
    {"__kwdefaults__", get_none, nullptr, nullptr, nullptr},
    {"__closure__", get_none, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMemberDef fn_members[] = {
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), 0, nullptr},
    {"__globals__", T_OBJECT, offsetof(FunctionObject, globals), READONLY, nullptr},
    {"__code__", T_OBJECT, offsetof(FunctionObject, code), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FunctionObject, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

}  // namespace

// This is idempotent because PyType_Ready sets the READY flag. METHOD_DESCRIPTOR lets the
// interpreter pass the instance as the first argument without building a bound method.
int setup_function_type() {
  if (FunctionType.tp_flags & Py_TPFLAGS_READY) return 0;
  FunctionType.tp_name = "pugixml_cython.pugixml.method_function";
  FunctionType.tp_basicsize = sizeof(FunctionObject);
  FunctionType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                          Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE;
  FunctionType.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
  FunctionType.tp_call = PyVectorcall_Call;
  FunctionType.tp_descr_get = fn_descr_get;
  FunctionType.tp_traverse = fn_traverse;
  FunctionType.tp_clear = fn_clear;
  FunctionType.tp_dealloc = fn_dealloc;
  FunctionType.tp_repr = fn_repr;
  FunctionType.tp_getset = fn_getset;
  FunctionType.tp_members = fn_members;
  return PyType_Ready(&FunctionType);
}

bool is_module_function(PyObject* obj) { return Py_TYPE(obj) == &FunctionType; }

// The source is a one-line module such as "def <name>(self, xpath):\n    pass", or with a yield
// body when generator is true. The first code object in that module's constants is the function's
// own code.
PyObject* make_code(const char* name, const char* params, bool generator) {
  std::string src = std::string("def ") + name + "(" + params + "):\n    " +
                    (generator ? "yield\n" : "pass\n");
  PyObject* module_code = Py_CompileString(src.c_str(), kFileMain, Py_file_input);
  if (!module_code) return nullptr;
  PyObject* consts = PyObject_GetAttrString(module_code, "co_consts");
  Py_DECREF(module_code);
  if (!consts) return nullptr;
  PyObject* found = nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts); ++i) {
    PyObject* item = PyTuple_GET_ITEM(consts, i);
    if (PyCode_Check(item)) {
      found = Py_NewRef(item);
      break;
    }
  }
  Py_DECREF(consts);
  if (!found) PyErr_SetString(PyExc_SystemError, "no code object compiled");
  return found;
}

// Every field is set before tracking, so traverse and clear only ever see valid or null pointers.
// A failure after tracking is released through Py_DECREF, whose dealloc clears whatever was made.
PyObject* make_function(const FunctionDef& def, PyObject* module_name, PyObject* annotations) {
  if (setup_function_type() < 0) return nullptr;
  auto* fn = PyObject_GC_New(FunctionObject, &FunctionType);
  if (!fn) return nullptr;
  fn->vectorcall = fn_vectorcall;
  fn->impl = def.impl;
  fn->owner = def.owner;
  fn->cname = def.name;
  fn->cdoc = def.doc;
  fn->name = PyUnicode_InternFromString(def.name);
  fn->qualname = PyUnicode_FromString(def.qualname);
  fn->module = Py_NewRef(module_name);
  fn->doc = nullptr;
  fn->annotations = annotations ? Py_NewRef(annotations) : PyDict_New();
  fn->globals = Py_XNewRef(g_module_dict);
  fn->code = make_code(def.name, def.params, def.generator);
  PyObject_GC_Track(fn);
  if (!fn->name || !fn->qualname || !fn->annotations || !fn->code) {
    Py_DECREF(fn);
    return nullptr;
  }
  if (!fn->globals) fn->globals = Py_NewRef(Py_None);
  return reinterpret_cast<PyObject*>(fn);
}

// PyType_Modified drops cached lookups so attribute access finds the new entry.
int install_in_type(PyTypeObject* type, const char* name, PyObject* func) {
  if (PyDict_SetItemString(type->tp_dict, name, func) < 0) return -1;
  PyType_Modified(type);
  return 0;
}

// Any failure releases the partial dict and returns null. A repeated key keeps its last value.
PyObject* make_annotations(std::initializer_list<std::pair<const char*, const char*>> items) {
  PyObject* d = PyDict_New();
  if (!d) return nullptr;
  for (auto& [k, v] : items) {
    PyObject* value = PyUnicode_FromString(v);
    if (!value || PyDict_SetItemString(d, k, value) < 0) {
      Py_XDECREF(value);
      Py_DECREF(d);
      return nullptr;
    }
    Py_DECREF(value);
  }
  return d;
}

// annotations_dict is consumed on every path, including when it is null, so a make_annotations
// result can be passed straight in. Afterwards the owner type's dict holds the only reference to
// the function.
int bind_method(const FunctionDef& def, PyObject* annotations_dict) {
  if (!annotations_dict) return -1;
  PyObject* module_name = PyUnicode_FromString(kModuleName);
  if (!module_name) {
    Py_DECREF(annotations_dict);
    return -1;
  }
  PyObject* fn = make_function(def, module_name, annotations_dict);
  Py_DECREF(module_name);
  Py_DECREF(annotations_dict);
  if (!fn) return -1;
  int rc = install_in_type(def.owner, def.name, fn);
  Py_DECREF(fn);
  return rc;
}

}  // namespace pxml
