// Test-only: drives the native index of a Document's hash map with chosen keys, which a parsed
// document cannot give (its keys are the parser's node addresses).
#include "node_index.h"

namespace probe {

// index_lookups(entries, queries, change_after) -> list or None
// Adds `entries` (a list of (key, value) pairs) in order to an index and to a dict, as a
// Document's fill does, and seals the index with the dict; with `change_after` true the dict
// then gets one more entry. Answers None when the index does not answer for the dict (it gave
// up, or the dict changed), else what it finds for each of `queries` (None where nothing).
PyObject* index_lookups(PyObject*, PyObject* args) {
  PyObject *entries, *queries;
  int change_after;
  if (!PyArg_ParseTuple(args, "O!O!p", &PyList_Type, &entries, &PyList_Type, &queries,
                        &change_after)) {
    return nullptr;
  }
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  pxml::NodeIndex index;
  PyObject* result = nullptr;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(entries); ++i) {
    PyObject *key, *value;
    if (!PyArg_ParseTuple(PyList_GET_ITEM(entries, i), "OO", &key, &value)) goto done;
    unsigned long long k = PyLong_AsUnsignedLongLong(key);
    if (PyErr_Occurred() || PyDict_SetItem(dict, key, value) < 0) goto done;
    index.add(k, value);
  }
  index.seal(dict);
  if (change_after && PyDict_SetItem(dict, Py_None, Py_None) < 0) goto done;
  if (!index.serves(dict)) {
    result = Py_NewRef(Py_None);
    goto done;
  }
  result = PyList_New(PyList_GET_SIZE(queries));
  for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(queries); ++i) {
    unsigned long long k = PyLong_AsUnsignedLongLong(PyList_GET_ITEM(queries, i));
    if (PyErr_Occurred()) {
      Py_CLEAR(result);
      break;
    }
    PyObject* found = index.find(k);
    PyList_SET_ITEM(result, i, Py_NewRef(found ? found : Py_None));
  }
done:
  Py_DECREF(dict);
  return result;
}

}  // namespace probe
