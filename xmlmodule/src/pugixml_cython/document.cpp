// The Document class: one parsed XML text, its element tree and the XPath searches on it.
#include "function.h"
#include "objects.h"
#include "pugiwrapper.h"

#include <new>
#include <vector>

namespace pxml {

// Left empty here and filled in by setup_document_type the first time the module is set up.
PyTypeObject DocumentType = {PyVarObject_HEAD_INIT(nullptr, 0)};

namespace {

// Appended to docstrings so they end with the same newline and indentation as the multi-line ones.
#define DOC_TAIL "\n        "

DocumentObject* as_doc(PyObject* o) { return reinterpret_cast<DocumentObject*>(o); }

// A Document always holds a root slot and a dict, also when only __new__ ran.
int init_slots(DocumentObject* self) {
  // The root is made first; if the dict fails, the root is released and self is left as it was.
  // Py_XSETREF drops any earlier root and dict, and the index is reset so it never refers to a
  // dict that was dropped.
  ElementObject* root = new_null_element();
  if (!root) return -1;
  PyObject* dict = PyDict_New();
  if (!dict) {
    Py_DECREF(root);
    return -1;
  }
  Py_XSETREF(self->_root, reinterpret_cast<PyObject*>(root));
  Py_XSETREF(self->_nodes_by_hash, dict);
  self->_index.reset();
  return 0;
}

// Sets every pointer slot before anything can fail, so a later deallocation never reads garbage.
PyObject* document_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* obj = type->tp_alloc(type, 0);
  if (!obj) return nullptr;
  DocumentObject* self = as_doc(obj);
  self->vtab = &document_vtable;
  self->_root = nullptr;
  self->_nodes_by_hash = nullptr;
  self->_has_document = 0;
  self->_text = nullptr;
  try {
    // The C++ members live in memory from tp_alloc and must be placement-constructed. If this
    // throws, the object is freed with tp_free instead of dealloc, because dealloc would run
    // destructors on members never constructed.
    new (&self->_document) pugi::xml_document();
    new (&self->_node_type_exclusions) ExclusionSet();
    new (&self->_index) NodeIndex();
  } catch (...) {
    translate_native_exception();
    Py_TYPE(obj)->tp_free(obj);
    return nullptr;
  }
  // From here all members exist, so a failure can go through Py_DECREF and the normal dealloc.
  if (init_slots(self) < 0) {
    Py_DECREF(obj);
    return nullptr;
  }
  return obj;
}

// Takes no arguments, and only the first keyword name is reported. Running __init__ again replaces
// the root slot and dict but leaves the parsed document and _has_document as they are. get_root
// then rebuilds the root, since the fresh slot holds a null Element.
int document_init(PyObject* o, PyObject* args, PyObject* kwds) {
  if (PyTuple_GET_SIZE(args) > 0) {
    raise_arg_count("__init__", 0, PyTuple_GET_SIZE(args));
    return -1;
  }
  if (kwds && PyDict_GET_SIZE(kwds) > 0) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    PyDict_Next(kwds, &pos, &key, &value);
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", "__init__", key);
    return -1;
  }
  if (init_slots(as_doc(o)) < 0) {
    add_traceback("pugixml_cython.pugixml.Document.__init__", __LINE__);
    return -1;
  }
  return 0;
}

// Visits the two slots that hold Python containers of Elements, the ones that can take part in
// reference cycles.
int document_traverse(PyObject* o, visitproc visit, void* arg) {
  Py_VISIT(as_doc(o)->_root);
  Py_VISIT(as_doc(o)->_nodes_by_hash);
  return 0;
}

// The index is reset first, since it was built from the Elements being dropped. The slots become
// None, not NULL: root_element then yields nullptr, and _collect_nodes_by_hash_value makes a new
// dict when the slot is not a dict.
int document_clear_gc(PyObject* o) {
  as_doc(o)->_index.reset();
  Py_XSETREF(as_doc(o)->_root, Py_NewRef(Py_None));
  Py_XSETREF(as_doc(o)->_nodes_by_hash, Py_NewRef(Py_None));
  return 0;
}

void document_dealloc(PyObject* o) {
  DocumentObject* self = as_doc(o);
  PyTypeObject* type = Py_TYPE(o);
  // Runs a finalizer only for types that use this dealloc. A finalizer that resurrects the object
  // stops the deallocation here.
  if (type->tp_finalize && !_PyGC_FINALIZED(o) && type->tp_dealloc == document_dealloc) {
    if (PyObject_CallFinalizerFromDealloc(o) < 0) return;
  }
  PyObject_GC_UnTrack(o);
  // Explicit destructors for the members built with placement new in document_new.
  self->_document.~xml_document();
  Py_CLEAR(self->_text);
  self->_node_type_exclusions.~ExclusionSet();
  self->_index.~NodeIndex();
  Py_CLEAR(self->_root);
  Py_CLEAR(self->_nodes_by_hash);
  type->tp_free(o);
}

// Borrowed result. Returns nullptr when the slot is empty, None, or not an Element.
ElementObject* root_element(DocumentObject* self) {
  return (self->_root && is_element(self->_root)) ? reinterpret_cast<ElementObject*>(self->_root)
                                                  : nullptr;
}

// ---- internal operations -------------------------------------------------------------

pugi::xml_document* _get_document(DocumentObject* self) { return &self->_document; }

// Returns 1 only when a document is loaded and the root slot holds an Element that is not null.
int _has_root(DocumentObject* self) {
  if (!self->_has_document) return 0;
  ElementObject* root = root_element(self);
  return (root && !root->vtab->_is_null(root)) ? 1 : 0;
}

int _reset(DocumentObject* self) {
  if (_has_root(self)) {
    // Python objects are touched only under PyGILState_Ensure, so _reset works whether or not the
    // caller holds the GIL.
    PyGILState_STATE g = PyGILState_Ensure();
    if (self->_nodes_by_hash && PyDict_Check(self->_nodes_by_hash)) {
      PyDict_Clear(self->_nodes_by_hash);
    }
    ElementObject* root = root_element(self);
    int rc = root->vtab->_clear(root);
    if (rc < 0) add_traceback("pugixml_cython.pugixml.Document._reset", __LINE__);
    PyGILState_Release(g);
    // A failed clear of the root returns before the document is reset, so the document stays
    // loaded.
    if (rc < 0) return -1;
  }
  self->_index.reset();
  self->_has_document = 0;
  // The document is reset before _text is released, because an in-place parse leaves its nodes
  // pointing into _text.
  self->_document.reset();
  if (self->_text) {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_CLEAR(self->_text);
    PyGILState_Release(g);
  }
  return 0;
}

// Loads NUL-terminated UTF-8 text. Given `owned`, a bytes object holding the text that nobody
// else uses, the parser works in it in place and the Document keeps it (also after a failed
// parse, whose partial nodes may point into it) until the next reset; otherwise the parser
// takes a copy of the text.
int load_text(DocumentObject* self, const char* text, PyObject* owned) {
  // A failed reset leaves the previous document in place and parses nothing.
  if (_reset(self) < 0) {
    PyGILState_STATE g = PyGILState_Ensure();
    add_traceback("pugixml_cython.pugixml.Document._load_string", __LINE__);
    PyGILState_Release(g);
    return -1;
  }
  pugi::xml_parse_result result;
  try {
    if (owned) {
      // The reference is taken before parsing, so the buffer stays alive even when the parse
      // throws or fails.
      self->_text = Py_NewRef(owned);
      // With its terminating NUL, as the parser's own copy has it: the parse is the same.
      result = self->_document.load_buffer_inplace(PyBytes_AS_STRING(owned), strlen(text) + 1,
                                                   pugi::parse_default, pugi::encoding_utf8);
    } else {
      // The copy path keeps no Python object, so _text stays null.
      result = self->_document.load_string(text, pugi::parse_default);
    }
  } catch (...) {
    PyGILState_STATE g = PyGILState_Ensure();
    translate_native_exception();
    add_traceback("pugixml_cython.pugixml.Document._load_string", __LINE__);
    PyGILState_Release(g);
    return -1;
  }
  // On failure _has_document stays 0 after the reset, while _text, if given, is kept.
  if (result.status == pugi::status_ok) {
    self->_has_document = 1;
    return 0;
  }
  PyGILState_STATE g = PyGILState_Ensure();
  // The exception is built by calling RuntimeError with the parser's description, then set. If
  // decoding fails, the decode error is the one left pending.
  PyObject* message = PyUnicode_DecodeUTF8(result.description(),
                                           static_cast<Py_ssize_t>(strlen(result.description())),
                                           nullptr);
  if (message) {
    PyObject* exc = PyObject_CallOneArg(PyExc_RuntimeError, message);
    Py_DECREF(message);
    if (exc) {
      PyErr_SetObject(PyExc_RuntimeError, exc);
      Py_DECREF(exc);
    }
  }
  add_traceback("pugixml_cython.pugixml.Document._load_string", __LINE__);
  PyGILState_Release(g);
  return -1;
}

// Used through the vtable: this is the path where the parser takes its own copy.
int _load_string(DocumentObject* self, const char* text) { return load_text(self, text, nullptr); }

// Returns a new reference: None when nothing is loaded, the cached root when one was built, and
// otherwise a new root built from the document element. Exclusions added later do not change a
// root already built.
PyObject* _get_root(DocumentObject* self) {
  if (!self->_has_document) Py_RETURN_NONE;
  if (_has_root(self)) return Py_NewRef(self->_root);
  pugi::xml_node element = self->_document.document_element();
  // The current exclusion set is passed at creation, so it shapes only roots built from now on.
  ElementObject* root = element_vtable._create(element, self->_node_type_exclusions, nullptr);
  if (!root) {
    add_traceback("pugixml_cython.pugixml.Document._get_root", __LINE__);
    return nullptr;
  }
  Py_XSETREF(self->_root, Py_NewRef(reinterpret_cast<PyObject*>(root)));
  return reinterpret_cast<PyObject*>(root);
}

// Rebuilds the hash dict and the index from the root. For a root with children [a, b], where a has
// [c], the stack walk adds root, a, c, b. A duplicate hash value overwrites the earlier Element in
// the dict, so the last one in this order wins.
int _collect_nodes_by_hash_value(DocumentObject* self) {
  if (!self->_has_document) return 0;
  PyObject* root = _get_root(self);
  // The root is null here, so the jump skips its release.
  if (!root) goto fail;
  // After a GC clear the slot holds None, so a fresh dict is made.
  if (!self->_nodes_by_hash || !PyDict_Check(self->_nodes_by_hash)) {
    PyObject* dict = PyDict_New();
    if (!dict) {
      Py_DECREF(root);
      goto fail;
    }
    Py_XSETREF(self->_nodes_by_hash, dict);
  }
  PyDict_Clear(self->_nodes_by_hash);
  // Reset so entries from an earlier build cannot outlive the cleared dict.
  self->_index.reset();
  try {
    // Pre-order over the children lists, the order a walk of the root gives.
    struct Level {
      PyObject* list;
      Py_ssize_t index;
    };
    std::vector<Level> stack;
    PyObject* dict = self->_nodes_by_hash;
    PyObject* current = root;
    for (;;) {
      if (current) {
        ElementObject* e = reinterpret_cast<ElementObject*>(current);
        PyObject* key = PyLong_FromUnsignedLongLong(e->record.hash_value);
        // Breaking out leaves the Python error pending and reaches the index reset and release
        // below.
        if (!key) break;
        int rc = PyDict_SetItem(dict, key, current);
        Py_DECREF(key);
        if (rc < 0) break;
        self->_index.add(e->record.hash_value, current);
        if (e->_children && PyList_Check(e->_children) && PyList_GET_SIZE(e->_children) > 0) {
          stack.push_back({e->_children, 0});
        }
        current = nullptr;
      }
      if (stack.empty()) {
        // Sealed against this dict: lookups use the index only while serves() accepts the dict the
        // Document holds.
        self->_index.seal(dict);
        Py_DECREF(root);
        return 0;
      }
      Level& top = stack.back();
      if (top.index >= PyList_GET_SIZE(top.list)) {
        stack.pop_back();
        continue;
      }
      // Each child is read by index from the live list, and a level is popped once its index
      // passes the list's current size.
      current = PyList_GET_ITEM(top.list, top.index++);
    }
  } catch (...) {
    translate_native_exception();
  }
  // A partial index is dropped, so lookups fall back to the dict.
  self->_index.reset();
  Py_DECREF(root);
fail:
  add_traceback("pugixml_cython.pugixml.Document._collect_nodes_by_hash_value", __LINE__);
  return -1;
}

// Builds the dict on the first lookup, or when the dict was dropped or emptied. Returns a new
// reference to the Element, or None when no Element has this hash.
PyObject* _find_from_hash_value(DocumentObject* self, uint64_t hash) {
  if (!self->_has_document) Py_RETURN_NONE;
  if (!self->_nodes_by_hash || !PyDict_Check(self->_nodes_by_hash) ||
      PyDict_GET_SIZE(self->_nodes_by_hash) == 0) {
    if (_collect_nodes_by_hash_value(self) < 0) goto fail;
  }
  // Fast path through the sealed index. Otherwise the dict is used.
  if (self->_index.serves(self->_nodes_by_hash)) {
    PyObject* found = self->_index.find(hash);
    return Py_NewRef(found ? found : Py_None);
  }
  {
    PyObject* key = PyLong_FromUnsignedLongLong(hash);
    if (!key) goto fail;
    // Returns a borrowed Element. NULL without an error means the key is absent.
    PyObject* found = PyDict_GetItemWithError(self->_nodes_by_hash, key);
    Py_DECREF(key);
    if (found) return Py_NewRef(found);
    if (!PyErr_Occurred()) Py_RETURN_NONE;
  }
fail:
  add_traceback("pugixml_cython.pugixml.Document._find_from_hash_value", __LINE__);
  return nullptr;
}

// How many matches ahead of the one being read a search asks for memory it will read.
constexpr size_t kLookAhead = 16;

// Fails with the pending translation of the native exception being handled.
int xpath_failure(const char* where) {
  // Called from a catch block. If custom_exception_handler sets nothing, a generic RuntimeError
  // takes its place.
  PyGILState_STATE g = PyGILState_Ensure();
  custom_exception_handler();
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_RuntimeError, "Error converting c++ exception.");
  }
  add_traceback(where, __LINE__);
  PyGILState_Release(g);
  return -1;
}

int _xpath_find(DocumentObject* self, const char* xpath, MatchRecord& record) {
  pugi::xml_node node;
  try {
    pugi::xpath_query query(xpath);
    // Evaluated from the document node. An attribute match gives a null node, whose type is
    // pugixml's node_null (0), and xpath_find turns that into None.
    pugi::xpath_node match = query.evaluate_node(pugi::xpath_node(self->_document));
    node = match.attribute() ? pugi::xml_node() : match.node();
  } catch (...) {
    return xpath_failure("pugixml_cython.pugixml.Document._xpath_find");
  }
  record.type = static_cast<int32_t>(node.type());
  record.hash_value = node.hash_value();
  return 0;
}

int _xpath_findall(DocumentObject* self, const char* xpath, std::vector<uint64_t>& hash_values) {
  pugi::xpath_node_set matches;
  try {
    pugi::xpath_query query(xpath);
    // Matches keep the order of the node set pugixml returns.
    matches = query.evaluate_node_set(pugi::xpath_node(self->_document));
  } catch (...) {
    return xpath_failure("pugixml_cython.pugixml.Document._xpath_findall");
  }
  try {
    // Neither test reads the node itself (a null handle is the one of type node_null): the
    // nodes were last seen early in the evaluation, and reading each again would cost a trip
    // to memory per match.
    hash_values.reserve(matches.size());
    for (const pugi::xpath_node& match : matches) {
      if (match.attribute()) continue;
      pugi::xml_node node = match.node();
      if (!node) continue;
      hash_values.push_back(node.hash_value());
    }
  } catch (...) {
    // Only the vector's growth can throw here, and its bad_alloc becomes MemoryError.
    PyGILState_STATE g = PyGILState_Ensure();
    translate_native_exception();
    add_traceback("pugixml_cython.pugixml.Document._xpath_findall", __LINE__);
    PyGILState_Release(g);
    return -1;
  }
  return 0;
}

// ---- Python members ----------------------------------------------------------------------

// The UTF-8 form of a str for the parser; ASCII strs are used in place.
struct Utf8Text {
  // Owned UTF-8 bytes, null when the text is used in place.
  PyObject* bytes = nullptr;
  const char* data = nullptr;
  explicit Utf8Text(PyObject* str) {
    // Compact ASCII data is already UTF-8, so data points into the str itself and is valid only
    // while the str lives.
    if (PyUnicode_IS_READY(str) && PyUnicode_IS_COMPACT_ASCII(str)) {
      data = reinterpret_cast<const char*>(PyUnicode_DATA(str));
    } else {
      // A failed encoding leaves data null with the error pending, and callers check data before
      // use.
      bytes = PyUnicode_AsUTF8String(str);
      if (bytes) data = PyBytes_AS_STRING(bytes);
    }
  }
  ~Utf8Text() { Py_XDECREF(bytes); }
};

PyObject* load_string(PyObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* text = bind_one("load_string", "xml_string", args, nargs, kwnames);
  if (!text || !arg_type_ok(text, &PyUnicode_Type, false, "xml_string", false)) return nullptr;
  // A private UTF-8 copy that the parser works in directly (no second copy of a large text).
  PyObject* bytes = PyUnicode_AsUTF8String(text);
  int rc = bytes ? load_text(as_doc(o), PyBytes_AS_STRING(bytes), bytes) : -1;
  Py_XDECREF(bytes);
  if (rc < 0) {
    add_traceback("pugixml_cython.pugixml.Document.load_string", __LINE__);
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* clear(PyObject* o, PyObject* const*, Py_ssize_t nargs, PyObject* kwnames) {
  if (!bind_none("clear", nargs, kwnames)) return nullptr;
  // A failed reset leaves the document loaded.
  if (as_doc(o)->vtab->_reset(as_doc(o)) < 0) {
    add_traceback("pugixml_cython.pugixml.Document.clear", __LINE__);
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* get_root(PyObject* o, PyObject* const*, Py_ssize_t nargs, PyObject* kwnames) {
  if (!bind_none("get_root", nargs, kwnames)) return nullptr;
  PyObject* r = as_doc(o)->vtab->_get_root(as_doc(o));
  if (!r) add_traceback("pugixml_cython.pugixml.Document.get_root", __LINE__);
  return r;
}

PyObject* add_node_type_exclusion(PyObject* o, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  PyObject* value = bind_one("add_node_type_exclusion", "node_type", args, nargs, kwnames);
  if (!value) return nullptr;
  int32_t kind;
  // Values outside int32, or objects with no integer conversion, fail here before the set changes.
  if (!to_int32(value, &kind)) goto fail;
  try {
    as_doc(o)->_node_type_exclusions.insert(kind);
  } catch (...) {
    translate_native_exception();
    goto fail;
  }
  Py_RETURN_NONE;
fail:
  add_traceback("pugixml_cython.pugixml.Document.add_node_type_exclusion", __LINE__);
  return nullptr;
}

PyObject* set_node_type_exclusions(PyObject* o, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyObject* list = bind_one("set_node_type_exclusions", "node_types", args, nargs, kwnames);
  if (!list || !arg_type_ok(list, &PyList_Type, false, "node_types", true)) return nullptr;
  ExclusionSet& set = as_doc(o)->_node_type_exclusions;
  // Cleared before conversion, so a failure partway leaves the items inserted so far. For example,
  // [1, "x"] leaves {1} and raises TypeError.
  set.clear();
  // Held because user code in __int__ may shrink or replace items. The size is reread on each
  // pass.
  Py_INCREF(list);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = Py_NewRef(PyList_GET_ITEM(list, i));  // __int__ may change the list
    int32_t kind;
    bool ok = to_int32(item, &kind);
    Py_DECREF(item);
    if (!ok) goto fail;
    try {
      set.insert(kind);
    } catch (...) {
      translate_native_exception();
      goto fail;
    }
  }
  Py_DECREF(list);
  Py_RETURN_NONE;
fail:
  Py_DECREF(list);
  add_traceback("pugixml_cython.pugixml.Document.set_node_type_exclusions", __LINE__);
  return nullptr;
}

PyObject* get_node_by_position(PyObject* o, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  PyObject* position = bind_one("get_node_by_position", "node_position", args, nargs, kwnames);
  // Besides a tuple, None passes and is handed on to the root's lookup.
  if (!position || !arg_type_ok(position, &PyTuple_Type, true, "node_position", false)) {
    return nullptr;
  }
  DocumentObject* self = as_doc(o);
  if (!self->_has_document) Py_RETURN_NONE;
  PyObject* root = self->vtab->_get_root(self);
  if (!root) goto fail;
  if (root == Py_None) return root;
  {
    PyObject* name = PyUnicode_InternFromString("find_from_position");
    // A Python-level call, so a method overridden on an Element subclass is used.
    PyObject* r = name ? PyObject_CallMethodOneArg(root, name, position) : nullptr;
    Py_XDECREF(name);
    Py_DECREF(root);
    if (r) return r;
  }
fail:
  add_traceback("pugixml_cython.pugixml.Document.get_node_by_position", __LINE__);
  return nullptr;
}

PyObject* xpath_find(PyObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* xpath = bind_one("xpath_find", "xpath", args, nargs, kwnames);
  if (!xpath || !arg_type_ok(xpath, &PyUnicode_Type, false, "xpath", false)) return nullptr;
  DocumentObject* self = as_doc(o);
  // With no document, the answer is None rather than an error.
  if (!self->_has_document) Py_RETURN_NONE;
  Utf8Text utf8(xpath);
  MatchRecord record;
  if (!utf8.data || self->vtab->_xpath_find(self, utf8.data, record) < 0) goto fail;
  // No match, or an attribute match, gives type 0.
  if (record.type == 0) Py_RETURN_NONE;
  {
    // The first call builds the hash dict, and later calls reuse it.
    PyObject* r = self->vtab->_find_from_hash_value(self, record.hash_value);
    if (r) return r;
  }
fail:
  add_traceback("pugixml_cython.pugixml.Document.xpath_find", __LINE__);
  return nullptr;
}

PyObject* xpath_findall(PyObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* xpath = bind_one("xpath_findall", "xpath", args, nargs, kwnames);
  if (!xpath || !arg_type_ok(xpath, &PyUnicode_Type, false, "xpath", false)) return nullptr;
  DocumentObject* self = as_doc(o);
  PyObject* list = nullptr;
  try {
    std::vector<uint64_t> hash_values;
    Utf8Text utf8(xpath);
    if (!utf8.data || self->vtab->_xpath_findall(self, utf8.data, hash_values) < 0) goto fail;
    const size_t count = hash_values.size();
    // Slots of a new list start as NULL, so releasing a partly filled list on failure is valid.
    list = PyList_New(static_cast<Py_ssize_t>(count));
    if (!list) goto fail;
    for (size_t i = 0; i < count; ++i) {
      // Each Element is touched once, far from the one before: ask for it ahead of time.
      if (i + kLookAhead < count) {
        // For example, with 100 matches, reading match 0 prefetches match 16. The last 16 reads
        // have nothing left to prefetch.
        self->_index.prefetch(hash_values[i + kLookAhead], self->_nodes_by_hash);
      }
      // A hash with no Element in the dict puts None in that slot.
      PyObject* item = self->vtab->_find_from_hash_value(self, hash_values[i]);
      if (!item) goto fail;
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
  } catch (...) {
    translate_native_exception();
  }
fail:
  Py_XDECREF(list);
  add_traceback("pugixml_cython.pugixml.Document.xpath_findall", __LINE__);
  return nullptr;
}

PyObject* get_has_document(PyObject* o, void*) { return PyBool_FromLong(as_doc(o)->_has_document); }
PyObject* get_has_root(PyObject* o, void*) {
  return PyBool_FromLong(as_doc(o)->vtab->_has_root(as_doc(o)));
}

PyGetSetDef document_getset[] = {
    {"has_document", get_has_document, nullptr,
     "Whether an XML document is currently loaded" DOC_TAIL, nullptr},
    {"has_root", get_has_root, nullptr,
     "Whether the root element has been built\n        (using the :meth:`get_root` method)" DOC_TAIL,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// One table feeds both the PyMethodDef array and bind_document_methods, which pick entries by
// index.
struct MethodSpec {
  const char* name;
  MethodImpl impl;
  const char* doc;
  const char* params;
};

// The indices used below and in bind_document_methods refer to this order, so reordering entries
// means updating both.
const MethodSpec kMethods[] = {
    {"add_node_type_exclusion", add_node_type_exclusion,
     "Add a node type to the set of excluded node types" DOC_TAIL, "self, node_type"},
    {"set_node_type_exclusions", set_node_type_exclusions,
     "Set the node type exclusions to the given list of node types" DOC_TAIL, "self, node_types"},
    {"load_string", load_string,
     "Load an XML string into the document\n\n"
     "        This method only parses the document.\n"
     "        To access the root element, use the :meth:`get_root` method.\n\n"
     "        Args:\n"
     "            xml_string: The XML string to load into the document.\n        ",
     "self, xml_string"},
    {"clear", clear, "Clear the XML document, resetting it to an empty state" DOC_TAIL, "self"},
    {"get_root", get_root,
     "Get the root element of the currently-loaded XML document.\n\n"
     "        Returns:\n"
     "            The root :class:`Element` if it exists, otherwise None.\n        ",
     "self"},
    {"get_node_by_position", get_node_by_position,
     "Get the XML node represented by its :attr:`~Element.node_position`" DOC_TAIL,
     "self, node_position"},
    {"xpath_find", xpath_find,
     "Find the first element matching the given XPath expression\n\n"
     "        Args:\n"
     "            xpath: The XPath expression to evaluate.\n\n"
     "        Returns:\n"
     "            The first :class:`Element` matching the XPath expression,\n"
     "            or None if no match is found.\n        ",
     "self, xpath"},
    {"xpath_findall", xpath_findall,
     "Find all elements matching the given XPath expression.\n\n"
     "        Args:\n"
     "            xpath: The XPath expression to evaluate.\n\n"
     "        Returns:\n"
     "            A list of :class:`Element` instances matching the XPath expression.\n        ",
     "self, xpath"},
};

// The cast goes through a plain function pointer so that the fastcall-with-keywords signature can
// be stored in a PyCFunction slot.
#define FASTCALL_KW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))
PyMethodDef document_methods[] = {
    {kMethods[0].name, FASTCALL_KW(kMethods[0].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[0].doc},
    {kMethods[1].name, FASTCALL_KW(kMethods[1].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[1].doc},
    {kMethods[2].name, FASTCALL_KW(kMethods[2].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[2].doc},
    {kMethods[3].name, FASTCALL_KW(kMethods[3].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[3].doc},
    {kMethods[4].name, FASTCALL_KW(kMethods[4].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[4].doc},
    {kMethods[5].name, FASTCALL_KW(kMethods[5].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[5].doc},
    {kMethods[6].name, FASTCALL_KW(kMethods[6].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[6].doc},
    {kMethods[7].name, FASTCALL_KW(kMethods[7].impl), METH_FASTCALL | METH_KEYWORDS, kMethods[7].doc},
    {"__reduce__", FASTCALL_KW(refuse_reduce), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"__setstate__", FASTCALL_KW(refuse_setstate), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// Positional aggregate: the order must follow the fields of DocumentVTable.
DocumentVTable document_vtable = {_get_document,  _reset,
                                  _load_string,   _has_root,
                                  _get_root,      _collect_nodes_by_hash_value,
                                  _find_from_hash_value, _xpath_find,
                                  _xpath_findall};

int setup_document_type(PyObject* module) {
  // Guarded by the ready flag, so a second module setup only attaches the existing type again.
  if (!(DocumentType.tp_flags & Py_TPFLAGS_READY)) {
    DocumentType.tp_name = "pugixml_cython.pugixml.Document";
    DocumentType.tp_basicsize = sizeof(DocumentObject);
    DocumentType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    DocumentType.tp_doc = "An XML document loader and handler class\n    ";
    DocumentType.tp_new = document_new;
    DocumentType.tp_init = document_init;
    DocumentType.tp_dealloc = document_dealloc;
    DocumentType.tp_traverse = document_traverse;
    DocumentType.tp_clear = document_clear_gc;
    DocumentType.tp_getset = document_getset;
    DocumentType.tp_methods = document_methods;
    DocumentType.tp_getattro = PyObject_GenericGetAttr;
    if (PyType_Ready(&DocumentType) < 0) return -1;
    // The capsule in the type's dict exposes the vtable under "__pyx_vtable__" to other C code
    // that reads it.
    PyObject* capsule = PyCapsule_New(&document_vtable, nullptr, nullptr);
    if (!capsule) return -1;
    int rc = PyDict_SetItemString(DocumentType.tp_dict, "__pyx_vtable__", capsule);
    Py_DECREF(capsule);
    if (rc < 0) return -1;
  }
  return PyObject_SetAttrString(module, "Document", reinterpret_cast<PyObject*>(&DocumentType));
}

int bind_document_methods() {
  struct Binding {
    int method;
    const char* qualname;
    std::initializer_list<std::pair<const char*, const char*>> annotations;
  };
  // Each entry pairs a kMethods index with its qualified name and annotations. The first failing
  // bind stops the loop and returns -1.
  const Binding bindings[] = {
      {0, "Document.add_node_type_exclusion", {{"node_type", "NodeType"}, {"return", "None"}}},
      {1, "Document.set_node_type_exclusions", {{"node_types", "list[NodeType]"}, {"return", "None"}}},
      {2, "Document.load_string", {{"return", "None"}}},
      {3, "Document.clear", {{"return", "None"}}},
      {4, "Document.get_root", {{"return", "Element | None"}}},
      {5, "Document.get_node_by_position", {{"return", "Element | None"}}},
      {6, "Document.xpath_find", {{"return", "Element | None"}}},
      {7, "Document.xpath_findall", {{"return", "list[Element]"}}},
  };
  for (const Binding& b : bindings) {
    const MethodSpec& m = kMethods[b.method];
    if (bind_method({m.name, b.qualname, m.doc, m.impl, &DocumentType, m.params, false},
                    make_annotations(b.annotations)) < 0) {
      return -1;
    }
  }
  return 0;
}

}  // namespace pxml
