// NodeType: an IntEnum of the parser's node kinds, made on a flexible base that answers
// unknown values with cached pseudo-members instead of failing.
#include "function.h"
#include "node_type.h"
#include "objects.h"

namespace pxml {

namespace {

// A strong reference set by make_node_type; repr uses it as the starting class for super().
PyObject* g_enum_base = nullptr;  // the flexible base, kept only here

struct Member {
  const char* name;
  int value;
};
// Value 1 has no member, so it reaches _missing_ and comes back as a pseudo-member.
const Member kMembers[] = {{"NODE_NULL", 0},  {"NODE_ELEMENT", 2},     {"NODE_PCData", 3},
                           {"NODE_CDATA", 4}, {"NODE_COMMENT", 5},     {"NODE_PI", 6},
                           {"NODE_DECLARATION", 7}, {"NODE_DOCTYPE", 8}};

// Binds the parameters `names` (all positional-or-keyword) into `out`.
bool bind_params(const char* fname, const char* const* names, Py_ssize_t count,
                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  if (nargs > count) {
    raise_arg_count(fname, count, nargs);
    return false;
  }
  // A null slot marks a parameter still unbound; the later check for missing parameters relies on
  // this.
  for (Py_ssize_t i = 0; i < count; ++i) out[i] = i < nargs ? args[i] : nullptr;
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t i = 0;
    for (; i < count; ++i) {
      if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, names[i]) == 0) break;
    }
    if (i == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fname, key);
      return false;
    }
    if (out[i]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", fname,
                   key);
      return false;
    }
    out[i] = args[nargs + k];
  }
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (!out[i]) {
      raise_arg_count(fname, count, nargs);
      return false;
    }
  }
  return true;
}

// Called by the enum machinery as cls._missing_(value) when no member matches. It builds an
// int-based instance of cls with _name_ None. It then stores it in _value2member_map_, so a later
// lookup of the same value returns that same object.
PyObject* missing(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"cls", "value"};
  PyObject* bound[2];
  if (!bind_params("_missing_", names, 2, args, nargs, kwnames, bound)) return nullptr;
  PyObject* cls = bound[0];
  PyObject* value = bound[1];
  PyObject* obj = PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyLong_Type), "__new__", "OO",
                                      cls, value);
  if (!obj) return nullptr;
  int has = PyObject_HasAttrString(obj, "_value_");
  if (!has && PyObject_SetAttrString(obj, "_value_", value) < 0) goto fail;
  if (PyObject_SetAttrString(obj, "_name_", Py_None) < 0) goto fail;
  {
    PyObject* map = PyObject_GetAttrString(cls, "_value2member_map_");
    if (!map) {
      // A class without the map gets an uncached pseudo-member; any other error fails the call.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) goto fail;
      PyErr_Clear();
      return obj;
    }
    if (map != Py_None) {
      // setdefault returns an object already stored under the value if there is one, so every
      // caller gets the cached object and the fresh one is dropped.
      PyObject* cached = PyObject_CallMethod(map, "setdefault", "OO", value, obj);
      Py_DECREF(map);
      Py_DECREF(obj);
      return cached;
    }
    Py_DECREF(map);
  }
  return obj;
fail:
  Py_DECREF(obj);
  return nullptr;
}

// Named members use the base's own repr through super(); pseudo-members, whose _name_ is None,
// render as "<NodeType: 1>".
PyObject* repr(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const names[] = {"self"};
  PyObject* self;
  if (!bind_params("__repr__", names, 1, args, nargs, kwnames, &self)) return nullptr;
  PyObject* name = PyObject_GetAttrString(self, "_name_");
  if (!name) return nullptr;
  if (name != Py_None) {
    Py_DECREF(name);
    PyObject* sup = PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PySuper_Type),
                                                 g_enum_base, self, nullptr);
    if (!sup) return nullptr;
    PyObject* r = PyObject_CallMethod(sup, "__repr__", nullptr);
    Py_DECREF(sup);
    return r;
  }
  Py_DECREF(name);
  PyObject* cls = PyObject_GetAttrString(self, "__class__");
  if (!cls) return nullptr;
  PyObject* cls_name = PyObject_GetAttrString(cls, "__name__");
  Py_DECREF(cls);
  if (!cls_name) return nullptr;
  // Non-exact str names are formatted first so the %U format below receives a real str.
  if (!PyUnicode_CheckExact(cls_name)) Py_SETREF(cls_name, PyObject_Format(cls_name, nullptr));
  if (!cls_name) return nullptr;
  PyObject* value = PyObject_GetAttrString(self, "_value_");
  PyObject* value_repr = value ? PyObject_Repr(value) : nullptr;
  Py_XDECREF(value);
  PyObject* r = value_repr ? PyUnicode_FromFormat("<%U: %U>", cls_name, value_repr) : nullptr;
  Py_XDECREF(value_repr);
  Py_DECREF(cls_name);
  return r;
}

}  // namespace

// Builds the flexible base by hand through the metaclass: __prepare__ gives the namespace, which
// is filled with __module__, __qualname__, the _missing_ classmethod and __repr__, and then the
// metaclass is called. NodeType is then made by calling that base with (name, pairs), the enum
// functional form, and stored in the module dict.
int make_node_type(PyObject* module_dict) {
  PyObject* enum_name = PyUnicode_FromString("enum");
  if (!enum_name) return -1;
  PyObject* enum_module = PyImport_Import(enum_name);
  Py_DECREF(enum_name);
  if (!enum_module) return -1;
  PyObject* int_enum = PyObject_GetAttrString(enum_module, "IntEnum");
  Py_DECREF(enum_module);
  if (!int_enum) return -1;

  PyObject *bases = nullptr, *ns = nullptr, *base = nullptr, *fn = nullptr, *cm = nullptr;
  PyObject *pairs = nullptr, *node_type = nullptr, *kwargs = nullptr, *module_value = nullptr;
  PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(int_enum));
  PyObject* module_name = PyUnicode_FromString("EnumBase");
  int rc = -1;
  if (!module_name) goto done;
  bases = PyTuple_Pack(1, int_enum);
  if (!bases) goto done;
  ns = PyObject_CallMethod(meta, "__prepare__", "sO", "__Pyx_FlexibleEnumBase", bases);
  if (!ns) goto done;
  if (PyMapping_SetItemString(ns, "__module__", module_name) < 0) goto done;
  {
    PyObject* qualname = PyUnicode_FromString("__Pyx_FlexibleEnumBase");
    if (!qualname) goto done;
    int r = PyMapping_SetItemString(ns, "__qualname__", qualname);
    Py_DECREF(qualname);
    if (r < 0) goto done;
  }
  fn = make_function({"_missing_", "__Pyx_FlexibleEnumBase._missing_", nullptr, missing, nullptr,
                      "cls, value", false},
                     module_name, nullptr);
  if (!fn) goto done;
  cm = PyClassMethod_New(fn);
  // The classmethod holds its own reference to the function, so fn can be cleared and reused for
  // __repr__.
  Py_CLEAR(fn);
  if (!cm || PyMapping_SetItemString(ns, "_missing_", cm) < 0) goto done;
  fn = make_function({"__repr__", "__Pyx_FlexibleEnumBase.__repr__", nullptr, repr, nullptr,
                      "self", false},
                     module_name, nullptr);
  if (!fn || PyMapping_SetItemString(ns, "__repr__", fn) < 0) goto done;
  base = PyObject_CallFunction(meta, "sOO", "__Pyx_FlexibleEnumBase", bases, ns);
  if (!base) goto done;
  // Replaces, and releases, any base kept from an earlier initialisation.
  Py_XSETREF(g_enum_base, Py_NewRef(base));

  // PyList_SET_ITEM takes over each pair. If building stops early, the unfilled slots stay null,
  // which list deallocation skips.
  pairs = PyList_New(8);
  if (!pairs) goto done;
  for (int i = 0; i < 8; ++i) {
    PyObject* pair = Py_BuildValue("(si)", kMembers[i].name, kMembers[i].value);
    if (!pair) goto done;
    PyList_SET_ITEM(pairs, i, pair);
  }
  // Uses the module dict's __module__ when present, otherwise kModuleName.
  module_value = PyObject_CallMethod(module_dict, "get", "ss", "__module__", kModuleName);
  if (!module_value) goto done;
  kwargs = Py_BuildValue("{sO}", "module", module_value);
  if (!kwargs) goto done;
  {
    PyObject* call_args = Py_BuildValue("(sO)", "NodeType", pairs);
    if (!call_args) goto done;
    node_type = PyObject_Call(base, call_args, kwargs);
    Py_DECREF(call_args);
  }
  if (!node_type) goto done;
  if (PyDict_SetItemString(module_dict, "NodeType", node_type) < 0) goto done;
  {
    PyObject* doc = PyUnicode_FromString("Enumeration of XML node types\n    ");
    if (!doc) goto done;
    int r = PyObject_SetAttrString(node_type, "__doc__", doc);
    Py_DECREF(doc);
    if (r < 0) goto done;
  }
  rc = 0;
// A single exit releases every local on success and failure alike; after success the module dict
// keeps NodeType alive.
done:
  if (rc < 0) add_traceback("init pugixml_cython.pugixml", __LINE__, kFileEnum);
  Py_XDECREF(node_type);
  Py_XDECREF(kwargs);
  Py_XDECREF(module_value);
  Py_XDECREF(pairs);
  Py_XDECREF(base);
  Py_XDECREF(cm);
  Py_XDECREF(fn);
  Py_XDECREF(ns);
  Py_XDECREF(bases);
  Py_XDECREF(module_name);
  Py_DECREF(int_enum);
  return rc;
}

PyObject* node_type_from_int(int32_t kind) {
  // PyDict_GetItemString gives a borrowed reference, so cls is held at the INCREF below while
  // attribute access and the call may run Python code.
  PyObject* cls = g_module_dict ? PyDict_GetItemString(g_module_dict, "NodeType") : nullptr;
  if (!cls) cls = PyDict_GetItemString(PyEval_GetBuiltins(), "NodeType");
  if (!cls) {
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", "NodeType");
    return nullptr;
  }
  Py_INCREF(cls);
  PyObject* r = nullptr;
  const char* member = nullptr;
  for (const Member& m : kMembers) {
    if (m.value == kind) member = m.name;
  }
  // Listed kinds come back as the named member. Any other kind goes through a class call, which
  // ends in _missing_.
  if (member) {
    r = PyObject_GetAttrString(cls, member);
  } else {
    PyObject* number = PyLong_FromLong(kind);
    if (number) {
      r = PyObject_CallOneArg(cls, number);
      Py_DECREF(number);
    }
  }
  Py_DECREF(cls);
  return r;
}

}  // namespace pxml
