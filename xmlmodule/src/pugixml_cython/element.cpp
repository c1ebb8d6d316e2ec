// The Element class: one kept node of a built tree.
#include "function.h"
#include "objects.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pxml {

// Implements the Python Element type, where each object holds a native record filled from a
// pugixml node, a parent reference and a list of child Elements. _create turns off the cyclic
// collector and makes a null Element. It fills that Element's record, where a root starts a new
// TreeStore and every other Element shares its parent's. It then builds the whole kept subtree
// without recursion, sizing each children list exactly before filling it, and ends the root
// store's build. Properties read from the record, and node_position is derived from the parent
// chain once and cached. setup_element_type must run before new_null_element or
// bind_element_methods, since both depend on the readied type.
PyTypeObject ElementType = {PyVarObject_HEAD_INIT(nullptr, 0)};

namespace {


ElementObject* as_element(PyObject* o) { return reinterpret_cast<ElementObject*>(o); }

// A children list of `size` slots, each to be set before anyone reads the list. An empty one
// is left out of the cyclic collector's tracking: it cannot be part of a cycle, and most
// Elements of a document are leaves, so collections then go through far fewer objects.
PyObject* new_children_list(Py_ssize_t size) {
  PyObject* list = PyList_New(size);
  if (list && size == 0) PyObject_GC_UnTrack(list);
  return list;
}

// Gives a newly allocated Element its native state: a reset record, no position, no parent and
// a children list of its own with `children` slots. Returns -1 with a Python exception set (the
// object is then safe to release).
int init_element(ElementObject* self, Py_ssize_t children = 0) {
  self->vtab = &element_vtable;
  new (&self->record) node_struct();
  self->_position_index = 0;
  self->_position_indices = nullptr;
  self->_parent = Py_NewRef(Py_None);
  self->_children = new_children_list(children);
  _reset_node_struct(self->record);
  return self->_children ? 0 : -1;
}

// Constructor arguments are ignored. If init_element fails, the object is still in a releasable
// state, so dropping the only reference frees it.
PyObject* element_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* obj = type->tp_alloc(type, 0);
  if (!obj) return nullptr;
  if (init_element(as_element(obj)) < 0) {
    add_traceback("pugixml_cython.pugixml.Element.__cinit__", __LINE__);
    Py_DECREF(obj);
    return nullptr;
  }
  return obj;
}

// Both fields can close cycles: a child's _parent points at the Element whose _children list holds
// that child.
int element_traverse(PyObject* o, visitproc visit, void* arg) {
  ElementObject* self = as_element(o);
  Py_VISIT(self->_parent);
  Py_VISIT(self->_children);
  return 0;
}

// Sets None instead of NULL. Later calls such as len() then fail the PyList_Check test and raise
// TypeError instead of reading a null pointer.
int element_clear_gc(PyObject* o) {
  ElementObject* self = as_element(o);
  Py_XSETREF(self->_parent, Py_NewRef(Py_None));
  Py_XSETREF(self->_children, Py_NewRef(Py_None));
  return 0;
}

void element_dealloc(PyObject* o) {
  ElementObject* self = as_element(o);
  PyTypeObject* type = Py_TYPE(o);
  // Runs the finalizer only when this function is the type's own dealloc, not a subclass override,
  // and only if the finalizer has not run already. A finalizer that resurrects the object stops
  // the teardown.
  if (type->tp_finalize && !_PyGC_FINALIZED(o) && type->tp_dealloc == element_dealloc) {
    if (PyObject_CallFinalizerFromDealloc(o) < 0) return;  // resurrected
  }
  // Untracked first so a collection started during teardown cannot traverse a half-destroyed
  // object. The trashcan bounds C-stack depth when a deep tree frees chains of children.
  PyObject_GC_UnTrack(o);
  Py_TRASHCAN_BEGIN(o, element_dealloc)
  self->record.~node_struct();
  delete self->_position_indices;
  Py_CLEAR(self->_parent);
  Py_CLEAR(self->_children);
  type->tp_free(o);
  Py_TRASHCAN_END
}

// ---- internal operations -------------------------------------------------------------

int64_t depth_below(PyObject* parent) {
  // A root gets depth 0, and a child of an Element at depth 2 gets depth 3. A parent without a
  // store still counts toward the depth.
  return (parent && parent != Py_None) ? as_element(parent)->record.depth + 1 : 0;
}

// Fills the record of a new Element from its parser node. A root (no parent) starts the store
// of a new tree; any other Element shares its parent's.
int fill_record(ElementObject* self, const pugi::xml_node& node, PyObject* parent) {
  // A parent whose record has no store, such as a null Element, is treated like no parent for the
  // store: the child starts a store of its own.
  if (parent && parent != Py_None && as_element(parent)->record.store) {
    const node_struct& up = as_element(parent)->record;
    return _fill_node_struct(self->record, node, depth_below(parent), up.path, up.store);
  }
  TreeStore* store;
  try {
    store = TreeStore::make();
  } catch (...) {
    translate_native_exception();
    return -1;
  }
  int rc = _fill_node_struct(self->record, node, depth_below(parent), nullptr, store);
  TreeStore::release(store);  // the record holds it now (or nothing does after a failure)
  return rc;
}

// Makes the Element of one kept child during the build, its children list sized for `children`:
// exact type, no generic allocation and clearing, since every field is set here. The Element is
// tracked before its list, so a collection meets every object after the one that holds it and
// never has to set it aside as unreachable first.
ElementObject* new_child_element(Py_ssize_t children) {
  // PyObject_GC_New does not zero memory. The two pointers are nulled so that Py_DECREF on the
  // failure path finds nothing stale to release. init_element runs the record's placement new
  // before anything in it can fail.
  ElementObject* e = PyObject_GC_New(ElementObject, &ElementType);
  if (!e) return nullptr;
  e->_children = nullptr;
  e->_parent = nullptr;
  PyObject_GC_Track(e);
  if (init_element(e, children) < 0) {
    Py_DECREF(e);
    return nullptr;
  }
  return e;
}

// Text (pcdata) nodes never become Elements. Other kinds are kept unless their numeric type is in
// exclusions, and an empty set skips the lookup.
bool kept(const pugi::xml_node& n, const ExclusionSet& exclusions) {
  int32_t kind = static_cast<int32_t>(n.type());
  return kind != pugi::node_pcdata && (exclusions.empty() || !exclusions.count(kind));
}

Py_ssize_t kept_children(const pugi::xml_node& node, const ExclusionSet& exclusions) {
  Py_ssize_t n = 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) n += kept(c, exclusions);
  return n;
}

// Walks the subtree depth-first in document order with an explicit stack, so deep documents do not
// grow the C stack. Each Level keeps the next sibling to examine and how many slots of its
// Element's list are already set.
int _build_children(ElementObject* self, const pugi::xml_node& node,
                    const ExclusionSet& exclusions) {
  struct Level {
    ElementObject* element;
    pugi::xml_node next;
    uint64_t count;
  };
  std::vector<Level> stack;
  try {
    // Every list gets its final length when its Element is made; its slots are set in order.
    Py_ssize_t count = kept_children(node, exclusions);
    // An already empty list is kept when no children are kept, since it is untracked. Otherwise a
    // fresh list replaces any previous children.
    if (count > 0 || PyList_GET_SIZE(self->_children) > 0) {
      PyObject* list = new_children_list(count);
      if (!list) goto fail;
      Py_SETREF(self->_children, list);
    }
    stack.push_back({self, node.first_child(), 0});
    while (!stack.empty()) {
      Level& top = stack.back();
      while (top.next && !kept(top.next, exclusions)) top.next = top.next.next_sibling();
      if (!top.next) {
        stack.pop_back();
        continue;
      }
      pugi::xml_node child = top.next;
      top.next = child.next_sibling();
      ElementObject* parent = top.element;
      // The child's list is sized by counting its own kept children now. Each node is therefore
      // scanned once for counting and once for building.
      ElementObject* e = new_child_element(kept_children(child, exclusions));
      if (!e) {
        add_traceback("pugixml_cython.pugixml.Element._create", __LINE__);
        goto fail;
      }
      PyObject* parent_obj = reinterpret_cast<PyObject*>(parent);
      Py_SETREF(e->_parent, Py_NewRef(parent_obj));
      // The index counts kept siblings only. For children (comment, pcdata, <b>) with comments
      // excluded, <b> gets index 0.
      e->_position_index = top.count;
      // PyList_SET_ITEM steals the only reference to e, so from here the parent's list owns it.
      // Any later failure is cleaned up through that list, not through e.
      PyList_SET_ITEM(parent->_children, static_cast<Py_ssize_t>(top.count),
                      reinterpret_cast<PyObject*>(e));
      top.count++;
      if (fill_record(e, child, parent_obj) < 0) {
        // e's list was sized but never filled, and e is not pushed on the stack. It is emptied to
        // length 0 so no NULL slot is ever exposed.
        PyList_SetSlice(e->_children, 0, PY_SSIZE_T_MAX, nullptr);  // no unset slots stay
        add_traceback("pugixml_cython.pugixml.Element._initialize_node_struct", __LINE__);
        add_traceback("pugixml_cython.pugixml.Element._create", __LINE__);
        goto fail;
      }
      // Descends into the new child before its next sibling, so lists fill in document order, slot
      // 0 first.
      stack.push_back({e, child.first_child(), 0});
    }
    return 0;
  } catch (...) {
    translate_native_exception();
  }
// Every Level still on the stack may have a partly filled list. For example, a list sized 3 with
// count 1 keeps slot 0 and drops slots 1 and 2.
fail:
  // Lists not yet full lose their empty tail, so no list is left with unset slots.
  for (Level& l : stack) {
    PyObject* list = l.element->_children;
    if (PyList_GET_SIZE(list) > static_cast<Py_ssize_t>(l.count)) {
      PyList_SetSlice(list, static_cast<Py_ssize_t>(l.count), PY_SSIZE_T_MAX, nullptr);
    }
  }
  add_traceback("pugixml_cython.pugixml.Element._build_children", __LINE__);
  return -1;
}

int _initialize_node_struct(ElementObject* self, const pugi::xml_node& node,
                            const ExclusionSet& exclusions, PyObject* parent) {
  // The record must be filled before children are built, because each child's fill_record reads
  // this Element's depth, path and store.
  if (fill_record(self, node, parent) < 0 || _build_children(self, node, exclusions) < 0) {
    add_traceback("pugixml_cython.pugixml.Element._initialize_node_struct", __LINE__);
    return -1;
  }
  // Only the root ends its store's build, after the whole subtree has been filled into it.
  // Children share that store and never call end_build.
  if (self->record.store && (!parent || parent == Py_None)) self->record.store->end_build();
  return 0;
}

// Returns a new reference, or NULL with an exception set. Setting _parent here is what lets parent
// and root reach upward from this Element; fill_record uses the parent argument directly.
ElementObject* _create(const pugi::xml_node& node, const ExclusionSet& exclusions,
                       PyObject* parent) {
  // Building allocates many container objects at once; collections in between would only
  // traverse the half-built tree again and again.
  int gc_was_enabled = PyGC_Disable();
  ElementObject* e = new_null_element();
  if (e) {
    if (parent && parent != Py_None) Py_SETREF(e->_parent, Py_NewRef(parent));
    // Py_CLEAR drops the whole partly built subtree along with e.
    if (_initialize_node_struct(e, node, exclusions, parent) < 0) Py_CLEAR(e);
  }
  // The collector is re-enabled only if it was on before, so a caller that had it disabled keeps
  // it disabled.
  if (gc_was_enabled) PyGC_Enable();
  if (!e) add_traceback("pugixml_cython.pugixml.Element._create", __LINE__);
  return e;
}

// PyGILState_Ensure lets this run whether or not the caller holds the GIL. After a failed list
// clear, the record and cached position are left untouched.
int _clear(ElementObject* self) {
  if (self->_children && PyList_Check(self->_children) && PyList_GET_SIZE(self->_children) > 0) {
    PyGILState_STATE g = PyGILState_Ensure();
    int rc = PyList_SetSlice(self->_children, 0, PY_SSIZE_T_MAX, nullptr);
    if (rc < 0) add_traceback("pugixml_cython.pugixml.Element._clear", __LINE__);
    PyGILState_Release(g);
    if (rc < 0) return -1;
  }
  self->_position_index = 0;
  _reset_node_struct(self->record);
  delete self->_position_indices;
  self->_position_indices = nullptr;
  return 0;
}

// Follows _parent while it is an Element and returns a new reference. An Element with no parent
// returns itself.
ElementObject* _find_root(ElementObject* self) {
  ElementObject* cur = self;
  while (cur->_parent && cur->_parent != Py_None && is_element(cur->_parent)) {
    cur = as_element(cur->_parent);
  }
  Py_INCREF(cur);
  return cur;
}

int32_t _get_node_type(ElementObject* self) { return self->record.type; }
// A record type of 0 marks a null Element, the state init_element leaves behind.
bool _is_null(ElementObject* self) { return self->record.type == 0; }

// Pushes _position_index from self up to the root, then reverses. For a grandchild at index 1
// under a child at index 2, the pushes are [1, 2, 0] and the result is (0, 2, 1). The root's index
// is the 0 set by init_element.
int _construct_position_indices(ElementObject* self) {
  try {
    auto indices = std::make_unique<std::vector<uint64_t>>();
    for (ElementObject* e = self;;) {
      indices->push_back(e->_position_index);
      if (!e->_parent || !is_element(e->_parent)) break;
      e = as_element(e->_parent);
    }
    std::reverse(indices->begin(), indices->end());
    delete self->_position_indices;
    self->_position_indices = indices.release();
    return 0;
  } catch (...) {
    // The GIL is taken only to set the Python exception for the native failure, such as a failed
    // allocation.
    PyGILState_STATE g = PyGILState_Ensure();
    translate_native_exception();
    add_traceback("pugixml_cython.pugixml.Element._construct_position_indices", __LINE__);
    PyGILState_Release(g);
    return -1;
  }
}

// ---- properties ------------------------------------------------------------------------

PyObject* get_type(PyObject* o, void*) {
  PyObject* r = node_type_from_int(as_element(o)->vtab->_get_node_type(as_element(o)));
  if (!r) add_traceback("pugixml_cython.pugixml.Element.type.__get__", __LINE__);
  return r;
}
PyObject* get_parent(PyObject* o, void*) { return Py_NewRef(as_element(o)->_parent); }
PyObject* get_root(PyObject* o, void*) {
  return reinterpret_cast<PyObject*>(as_element(o)->vtab->_find_root(as_element(o)));
}
PyObject* get_name(PyObject* o, void*) {
  const char* name = as_element(o)->record.name();
  // Decoding uses strlen, so the name ends at its first NUL byte.
  PyObject* r = decode_utf8(name, strlen(name));
  if (!r) add_traceback("pugixml_cython.pugixml.Element.name.__get__", __LINE__);
  return r;
}
PyObject* get_path(PyObject* o, void*) {
  PyObject* r = nullptr;
  try {
    r = decode_utf8(as_element(o)->record.full_path());
  } catch (...) {
    translate_native_exception();
  }
  if (!r) add_traceback("pugixml_cython.pugixml.Element.path.__get__", __LINE__);
  return r;
}
PyObject* get_text(PyObject* o, void*) {
  const node_struct& rec = as_element(o)->record;
  // A node without text gives None, not an empty string.
  if (!rec.has_text()) Py_RETURN_NONE;
  PyObject* r = decode_utf8(rec.text, strlen(rec.text));
  if (!r) add_traceback("pugixml_cython.pugixml.Element.text.__get__", __LINE__);
  return r;
}
PyObject* get_is_empty(PyObject* o, void*) { return PyBool_FromLong(as_element(o)->record.is_empty()); }
PyObject* get_is_null(PyObject* o, void*) {
  return PyBool_FromLong(as_element(o)->vtab->_is_null(as_element(o)));
}
PyObject* get_has_text(PyObject* o, void*) { return PyBool_FromLong(as_element(o)->record.has_text()); }
PyObject* get_hash_value(PyObject* o, void*) {
  return PyLong_FromUnsignedLongLong(as_element(o)->record.hash_value);
}
PyObject* get_attributes(PyObject* o, void*) {
  const node_struct& rec = as_element(o)->record;
  PyObject* r = attribute_table_to_dict(rec.attribute_table, rec.attribute_count);
  if (!r) add_traceback("pugixml_cython.pugixml.Element.attributes.__get__", __LINE__);
  return r;
}
PyObject* get_node_position(PyObject* o, void*) {
  ElementObject* self = as_element(o);
  // Computed once and reused until _clear deletes the cache.
  if (!self->_position_indices && self->vtab->_construct_position_indices(self) < 0) {
    add_traceback("pugixml_cython.pugixml.Element.node_position.__get__", __LINE__);
    return nullptr;
  }
  const auto& v = *self->_position_indices;
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(v.size()));
  if (!t) return nullptr;
  for (size_t i = 0; i < v.size(); ++i) {
    PyObject* n = PyLong_FromUnsignedLongLong(v[i]);
    if (!n) {
      Py_DECREF(t);
      add_traceback("pugixml_cython.pugixml.Element.node_position.__get__", __LINE__);
      return nullptr;
    }
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), n);
  }
  return t;
}

#define DOC_TAIL "\n        "
PyGetSetDef element_getset[] = {
    {"type", get_type, nullptr, "The type of the XML node as a :class:`NodeType`" DOC_TAIL, nullptr},
    {"parent", get_parent, nullptr,
     "The parent element of this node, or None if it has no parent" DOC_TAIL, nullptr},
    {"root", get_root, nullptr, "The root element of the XML tree" DOC_TAIL, nullptr},
    {"name", get_name, nullptr, "The tag name of the XML node" DOC_TAIL, nullptr},
    {"path", get_path, nullptr,
     "The full path of the XML node in the tree (delimited by slashes)" DOC_TAIL, nullptr},
    {"text", get_text, nullptr,
     "The text content of the XML node, or None if it has no text" DOC_TAIL, nullptr},
    {"is_empty", get_is_empty, nullptr,
     "Whether the XML node is empty (has no children and no text)" DOC_TAIL, nullptr},
    {"is_null", get_is_null, nullptr, "Whether the XML node is null (does not exist)" DOC_TAIL,
     nullptr},
    {"has_text", get_has_text, nullptr, "Whether the XML node has text content" DOC_TAIL, nullptr},
    {"hash_value", get_hash_value, nullptr, "A unique hash value of the XML node" DOC_TAIL, nullptr},
    {"attributes", get_attributes, nullptr, "A dictionary of the XML node's attributes" DOC_TAIL,
     nullptr},
    {"node_position", get_node_position, nullptr,
     "The position of the node in the tree as a tuple of\n"
     "        indices from the root to this node\n\n"
     "        The root node will always be represented by a single zero: ``(0,)``.\n"
     "        Each subsequent index represents the position of the node among its siblings at "
     "that level.\n        ",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---- length, indexing, printed form ----------------------------------------------------

Py_ssize_t element_length(PyObject* o) {
  // After tp_clear, _children is None, and the message matches what len(None) would raise.
  ElementObject* self = as_element(o);
  if (!self->_children || !PyList_Check(self->_children)) {
    PyErr_SetString(PyExc_TypeError, "object of type 'NoneType' has no len()");
    return -1;
  }
  return PyList_GET_SIZE(self->_children);
}

PyObject* element_getitem(PyObject* o, PyObject* index) {
  if (!arg_type_ok(index, &PyLong_Type, false, "index", true)) return nullptr;
  ElementObject* self = as_element(o);
  if (!self->_children || !PyList_Check(self->_children)) {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not subscriptable");
    return nullptr;
  }
  // Negative indices and IndexError therefore behave exactly as they do for a list.
  return PyObject_GetItem(self->_children, index);  // the list's own indexing and errors
}

// Wraps the index in an int and goes through element_getitem, so the sequence and mapping
// protocols share the same checks.
PyObject* element_sq_item(PyObject* o, Py_ssize_t i) {
  PyObject* index = PyLong_FromSsize_t(i);
  if (!index) return nullptr;
  PyObject* r = element_getitem(o, index);
  Py_DECREF(index);
  return r;
}

// Reads name, attributes and text through attribute lookup, so subclass overrides appear in the
// output. Any failure returns NULL, and the collected reprs are released either way.
PyObject* element_repr(PyObject* o) {
  PyObject* parts[3] = {nullptr, nullptr, nullptr};
  const char* names[3] = {"name", "attributes", "text"};
  PyObject* result = nullptr;
  for (int i = 0; i < 3; ++i) {
    PyObject* v = PyObject_GetAttrString(o, names[i]);
    if (!v) goto done;
    parts[i] = PyObject_Repr(v);
    Py_DECREF(v);
    if (!parts[i]) goto done;
  }
  result = PyUnicode_FromFormat("<Element name=%U attributes=%U text=%U>", parts[0], parts[1],
                                parts[2]);
done:
  for (PyObject* p : parts) Py_XDECREF(p);
  return result;
}

PyObject* element_iter(PyObject* o) { return make_children_generator(as_element(o)); }

// ---- methods -------------------------------------------------------------------------

PyObject* find_from_position(PyObject* o, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  PyObject* position = bind_one("find_from_position", "position", args, nargs, kwnames);
  if (!position || !arg_type_ok(position, &PyTuple_Type, false, "position", true)) return nullptr;
  ElementObject* self = as_element(o);
  // The first entry, the root's own index, is skipped without being checked. The search always
  // starts from the root, whatever self is. An empty or one-item tuple returns the root.
  PyObject* items = PyTuple_GetSlice(position, 1, PY_SSIZE_T_MAX);
  if (!items) return nullptr;
  PyObject* current = reinterpret_cast<PyObject*>(self->vtab->_find_root(self));
  PyObject* zero = PyLong_FromLong(0);
  PyObject* result = nullptr;
  if (!zero) goto done;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) {
    PyObject* item = PyTuple_GET_ITEM(items, i);
    PyObject* value;
    if (item == Py_None || PyLong_CheckExact(item)) {
      value = Py_NewRef(item);
    } else if (PyNumber_Check(item)) {
      // Accepts any number through int(): 1.9 selects child 1.
      value = PyNumber_Long(item);  // may run user code; items and current are held
      if (!value) goto done;
    } else {
      PyErr_Format(PyExc_TypeError, "Expected %.5s, got %.200s", "int", Py_TYPE(item)->tp_name);
      goto done;
    }
    // The child count is read before the bound checks, so a negative value or one at or past the
    // count gives None. If the comparison raises, the result is NULL with that exception.
    int below = PyObject_RichCompareBool(value, zero, Py_LT);
    if (below < 0) {
      Py_DECREF(value);
      goto done;
    }
    PyObject* children = as_element(current)->_children;
    Py_ssize_t count = (children && PyList_Check(children)) ? PyList_GET_SIZE(children) : 0;
    if (below) {
      Py_DECREF(value);
      result = Py_NewRef(Py_None);
      goto done;
    }
    PyObject* limit = PyLong_FromSsize_t(count);
    if (!limit) {
      Py_DECREF(value);
      goto done;
    }
    int beyond = PyObject_RichCompareBool(value, limit, Py_GE);
    Py_DECREF(limit);
    if (beyond != 0) {
      Py_DECREF(value);
      if (beyond > 0) result = Py_NewRef(Py_None);
      goto done;
    }
    Py_ssize_t index = PyLong_AsSsize_t(value);
    Py_DECREF(value);
    if (index == -1 && PyErr_Occurred()) goto done;
    // Since the count was read, comparisons or int() may have run user code that shrank the list.
    // The index is therefore checked again against the current length.
    children = as_element(current)->_children;  // re-read: user code may have run
    if (!children || !PyList_Check(children) || index >= PyList_GET_SIZE(children)) {
      result = Py_NewRef(Py_None);
      goto done;
    }
    // Py_SETREF releases the previous node's reference while the chosen child is held.
    Py_SETREF(current, Py_NewRef(PyList_GET_ITEM(children, index)));
  }
  result = Py_NewRef(current);
done:
  Py_XDECREF(zero);
  Py_DECREF(current);
  Py_DECREF(items);
  if (!result) add_traceback("pugixml_cython.pugixml.Element.find_from_position", __LINE__);
  return result;
}

PyObject* walk(PyObject* o, PyObject* const*, Py_ssize_t nargs, PyObject* kwnames) {
  // walk takes no arguments; the generator yields this node and its whole subtree.
  if (!bind_none("walk", nargs, kwnames)) return nullptr;
  return make_walk_generator(as_element(o));
}

// Casting through void(*)() is the usual way to store a fastcall function in a PyMethodDef slot
// without a function-cast warning.
#define FASTCALL_KW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))
PyMethodDef element_methods[] = {
    {"find_from_position", FASTCALL_KW(find_from_position), METH_FASTCALL | METH_KEYWORDS,
     "Find a node in the tree based on its :attr:`node_position`" DOC_TAIL},
    {"walk", FASTCALL_KW(walk), METH_FASTCALL | METH_KEYWORDS,
     "Yield all nodes in the subtree rooted at this node, including itself" DOC_TAIL},
    {"__reduce__", FASTCALL_KW(refuse_reduce), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"__setstate__", FASTCALL_KW(refuse_setstate), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Left empty here and filled in setup_element_type before PyType_Ready.
PySequenceMethods element_as_sequence = {};
PyMappingMethods element_as_mapping = {};

}  // namespace

// Aggregate initialisation is positional, so this order must match the field order of
// ElementVTable.
ElementVTable element_vtable = {_create,   _initialize_node_struct, _build_children, _clear,
                                _find_root, _get_node_type,         _is_null,
                                _construct_position_indices};

// Needs ElementType readied by setup_element_type, because tp_alloc is only filled in by
// PyType_Ready.
ElementObject* new_null_element() {
  return as_element(element_new(&ElementType, nullptr, nullptr));
}

// Holds a strong reference to the type's bound walk entry, set by bind_element_methods.
PyObject* g_walk_function = nullptr;

int setup_element_type(PyObject* module) {
  // A second call skips refilling the type but still sets the Element attribute on the given
  // module.
  if (!(ElementType.tp_flags & Py_TPFLAGS_READY)) {
    element_as_sequence.sq_length = element_length;
    element_as_sequence.sq_item = element_sq_item;
    element_as_mapping.mp_length = element_length;
    element_as_mapping.mp_subscript = element_getitem;
    ElementType.tp_name = "pugixml_cython.pugixml.Element";
    ElementType.tp_basicsize = sizeof(ElementObject);
    // The GC flag is what makes the interpreter call the traverse and clear functions set below.
    ElementType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    ElementType.tp_doc =
        "A single XML element within the document.\n\n"
        "    This class represents an individual XML element and provides access\n"
        "    to its attributes, children, and other properties.\n\n"
        "    It supports iteration over its child elements,\n"
        "    subscript access and :func:`len` checks:\n\n"
        "    >>> for child in element:\n"
        "    >>>     ...\n"
        "    >>> child = element[0]  # Access the first child element\n"
        "    >>> length = len(element)  # Get the number of child elements\n\n"
        "    .. note::\n"
        "        This class is not intended to be instantiated directly by users;\n"
        "        it is created and managed internally by the XML document structure.\n\n"
        "    ";
    ElementType.tp_new = element_new;
    ElementType.tp_dealloc = element_dealloc;
    ElementType.tp_traverse = element_traverse;
    ElementType.tp_clear = element_clear_gc;
    ElementType.tp_repr = element_repr;
    ElementType.tp_iter = element_iter;
    ElementType.tp_as_sequence = &element_as_sequence;
    ElementType.tp_as_mapping = &element_as_mapping;
    ElementType.tp_getset = element_getset;
    ElementType.tp_methods = element_methods;
    ElementType.tp_getattro = PyObject_GenericGetAttr;
    if (PyType_Ready(&ElementType) < 0) return -1;
    // The capsule has no name, so anyone reading it must pass a NULL name to PyCapsule_GetPointer.
    PyObject* capsule = PyCapsule_New(&element_vtable, nullptr, nullptr);
    if (!capsule) return -1;
    int rc = PyDict_SetItemString(ElementType.tp_dict, "__pyx_vtable__", capsule);
    Py_DECREF(capsule);
    if (rc < 0) return -1;
  }
  return PyObject_SetAttrString(module, "Element", reinterpret_cast<PyObject*>(&ElementType));
}

int bind_element_methods() {
  // Reads docstrings by position, so find_from_position and walk must stay first and second in
  // element_methods.
  const char* doc_find = element_methods[0].ml_doc;
  const char* doc_walk = element_methods[1].ml_doc;
  if (bind_method({"find_from_position", "Element.find_from_position", doc_find,
                   find_from_position, &ElementType, "self, position", false},
                  make_annotations({{"position", "tuple[int, ...]"}, {"return", "Self | None"}})) < 0)
    return -1;
  if (bind_method({"walk", "Element.walk", doc_walk, walk, &ElementType, "self", true},
                  make_annotations({{"return", "Iterator[Self]"}})) < 0)
    return -1;
  // PyDict_GetItemString returns a borrowed reference or NULL, and Py_XNewRef turns it into an
  // owned one. Any earlier value is released.
  Py_XSETREF(g_walk_function, Py_XNewRef(PyDict_GetItemString(ElementType.tp_dict, "walk")));
  return 0;
}

}  // namespace pxml
