// Benchmark only: the floor of the module's first lookup by hash. The first search must fill a
// dict of every Element, keyed by its hash value, from a walk of the tree; this does exactly that
// on the same Element tree, with nothing else around it, so the benchmark can print the module's
// first search beside it.
#include <Python.h>

#include <cstring>
#include <vector>

#include "objects.h"

namespace {

// fill(root) -> dict: hash value -> Element for the root and every Element below it, in pre-order.
PyObject* fill(PyObject*, PyObject* root) {
  if (std::strcmp(Py_TYPE(root)->tp_name, "pugixml_cython.pugixml.Element") != 0) {
    PyErr_SetString(PyExc_TypeError, "fill() takes the root Element of a built tree");
    return nullptr;
  }
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  struct Level {
    PyObject* list;
    Py_ssize_t index;
  };
  std::vector<Level> stack;
  PyObject* current = root;
  for (;;) {
    if (current) {
      auto* e = reinterpret_cast<pxml::ElementObject*>(current);
      PyObject* key = PyLong_FromUnsignedLongLong(e->record.hash_value);
      if (!key || PyDict_SetItem(dict, key, current) < 0) {
        Py_XDECREF(key);
        Py_DECREF(dict);
        return nullptr;
      }
      Py_DECREF(key);
      if (e->_children && PyList_Check(e->_children) && PyList_GET_SIZE(e->_children) > 0) {
        stack.push_back({e->_children, 0});
      }
      current = nullptr;
    }
    if (stack.empty()) return dict;
    Level& top = stack.back();
    if (top.index >= PyList_GET_SIZE(top.list)) {
      stack.pop_back();
      continue;
    }
    current = PyList_GET_ITEM(top.list, top.index++);
  }
}

PyMethodDef methods[] = {
    {"fill", fill, METH_O, "fill(root) -> dict of every Element by hash value, from a pre-order walk"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module = {PyModuleDef_HEAD_INIT, "fill_floor", nullptr, -1, methods};

}  // namespace

PyMODINIT_FUNC PyInit_fill_floor() { return PyModule_Create(&module); }
