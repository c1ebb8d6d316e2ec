// Generators over the tree: the children of one Element, and the pre-order walk of a subtree.
// The walk keeps one (list, index) level per open depth on a stack of its own, so a deep
// document never deepens the native call stack. The generator of a nested level (what
// `gi_yieldfrom` shows) is a small object made only when read: it steps, throws into and
// closes the same walk from its own depth down.
#include "function.h"
#include "objects.h"

#include <new>
#include <vector>

namespace pxml {

namespace {

enum class Kind { Walk, Children, Nested };
enum class State { Made, Suspended, Finished };

struct GeneratorObject;

// levels[d] is the children list of the Element that the walk's depth d delivered (depth 0: the
// Element the walk was made for). `nested` is the generator object of depth d + 1, the walk of
// the child last taken from this list, once somebody has read it (not owned).
struct Level {
  PyObject* list;
  Py_ssize_t index;
  GeneratorObject* nested;
};

struct GeneratorObject {
  PyObject_HEAD
  Kind kind;
  State state;
  bool running;
  PyObject* element;    // the Element the generator was made for
  PyObject* current;    // the child last taken from a list
  PyObject* pending;    // walk: the Element just delivered, whose children come next
  PyObject* yieldfrom;  // walk: a foreign walk iterator being delegated to
  std::vector<Level> levels;
  GeneratorObject* owner;  // nested: the walk it belongs to (strong), null once its level ended
  size_t depth;            // nested: its depth below the start of that walk (at least 1)
};

PyTypeObject GeneratorType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyObject* g_walk_code = nullptr;
PyObject* g_iter_code = nullptr;

GeneratorObject* as_gen(PyObject* o) { return reinterpret_cast<GeneratorObject*>(o); }
PyObject* as_obj(GeneratorObject* g) { return reinterpret_cast<PyObject*>(g); }

// The level of depth `slot + 1` has ended: its generator object, if one was made, is finished
// and lets go of the walk. The caller holds a reference to `g`.
void end_nested(GeneratorObject* g, size_t slot) {
  GeneratorObject* nested = g->levels[slot].nested;
  if (!nested) return;
  g->levels[slot].nested = nullptr;
  nested->state = State::Finished;
  nested->owner = nullptr;
  Py_DECREF(g);
}

// Removes levels from the top until `keep` remain.
void pop_levels(GeneratorObject* g, size_t keep) {
  while (g->levels.size() > keep) {
    end_nested(g, g->levels.size() - 1);
    PyObject* list = g->levels.back().list;
    g->levels.pop_back();
    Py_DECREF(list);
  }
}

void release_state(GeneratorObject* g) {
  pop_levels(g, 0);
  g->levels.shrink_to_fit();
  Py_CLEAR(g->element);
  Py_CLEAR(g->current);
  Py_CLEAR(g->pending);
  Py_CLEAR(g->yieldfrom);
}

void finish(GeneratorObject* g) {
  g->state = State::Finished;
  release_state(g);
}

PyObject* make(Kind kind, ElementObject* element) {
  auto* g = PyObject_GC_New(GeneratorObject, &GeneratorType);
  if (!g) return nullptr;
  g->kind = kind;
  g->state = State::Made;
  g->running = false;
  g->element = Py_NewRef(reinterpret_cast<PyObject*>(element));
  g->current = nullptr;
  g->pending = nullptr;
  g->yieldfrom = nullptr;
  new (&g->levels) std::vector<Level>();
  g->owner = nullptr;
  g->depth = 0;
  PyObject_GC_Track(g);
  return reinterpret_cast<PyObject*>(g);
}

// The walk of depth `depth` of `g` finishes (an exception left it, or it was closed): its levels
// and everything below go, the levels above stay. Depth 0 finishes the whole walk.
void finish_from(GeneratorObject* g, size_t depth) {
  if (depth == 0) {
    finish(g);
    return;
  }
  pop_levels(g, depth);
  Py_CLEAR(g->pending);
  Py_CLEAR(g->yieldfrom);
  end_nested(g, depth - 1);
}

// Pushes the children list of `element` as a new level; false with TypeError when it has none.
bool push_children(GeneratorObject* g, PyObject* element) {
  PyObject* children = reinterpret_cast<ElementObject*>(element)->_children;
  if (!children || !PyList_Check(children)) {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not iterable");
    return false;
  }
  try {
    g->levels.push_back({Py_NewRef(children), 0, nullptr});
  } catch (...) {
    Py_DECREF(children);
    translate_native_exception();
    return false;
  }
  return true;
}

// Whether the walk of `child` is the module's own, so the stack can descend into it directly.
int uses_own_walk(PyObject* child) {
  if (Py_TYPE(child) == &ElementType) return 1;
  if (!is_element(child)) return 0;
  PyObject* attr = PyObject_GetAttrString(child, "walk");
  if (!attr) return -1;
  int own = PyMethod_Check(attr) && PyMethod_GET_FUNCTION(attr) == g_walk_function &&
            PyMethod_GET_SELF(attr) == child;
  Py_DECREF(attr);
  return own;
}

// One step of the generator body, taken at `depth` of a walk (0 for the generator itself).
// Returns the next item, or null: with an exception set on failure, without one at the end.
PyObject* body_step(GeneratorObject* g, PyObject* sent, size_t depth) {
  if (g->state == State::Made) {
    g->state = State::Suspended;
    if (g->kind == Kind::Walk) {
      g->pending = Py_NewRef(g->element);
      return Py_NewRef(g->element);
    }
    if (!push_children(g, g->element)) return nullptr;
  }
  for (;;) {
    if (g->yieldfrom) {
      PyObject* item;
      if (sent == Py_None || !sent) {
        item = PyIter_Next(g->yieldfrom);
      } else {
        item = PyObject_CallMethod(g->yieldfrom, "send", "O", sent);
      }
      if (item) return item;
      if (PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return nullptr;
        PyErr_Clear();
      }
      Py_CLEAR(g->yieldfrom);
      sent = nullptr;
      continue;
    }
    if (g->pending) {
      PyObject* pending = g->pending;
      g->pending = nullptr;
      bool ok = push_children(g, pending);
      Py_DECREF(pending);
      if (!ok) return nullptr;
    }
    if (g->levels.size() <= depth) return nullptr;
    Level& top = g->levels.back();
    if (top.index >= PyList_GET_SIZE(top.list)) {
      pop_levels(g, g->levels.size() - 1);
      if (g->kind == Kind::Children) return nullptr;
      size_t ended = g->levels.size();  // the walk of this depth is done
      if (ended > 0) end_nested(g, ended - 1);
      if (ended == depth) return nullptr;
      continue;
    }
    PyObject* child = Py_NewRef(PyList_GET_ITEM(top.list, top.index));
    top.index++;
    Py_XSETREF(g->current, Py_NewRef(child));
    if (g->kind == Kind::Children) return child;
    int own = uses_own_walk(child);
    if (own < 0) {
      Py_DECREF(child);
      return nullptr;
    }
    if (own) {
      g->pending = Py_NewRef(child);
      return child;
    }
    PyObject* sub = PyObject_CallMethod(child, "walk", nullptr);
    Py_DECREF(child);
    if (!sub) return nullptr;
    g->yieldfrom = PyObject_GetIter(sub);
    Py_DECREF(sub);
    if (!g->yieldfrom) return nullptr;
    sent = nullptr;
  }
}

void stop_iteration_to_runtime_error() {
  if (PyErr_ExceptionMatches(PyExc_StopIteration)) {
    _PyErr_FormatFromCause(PyExc_RuntimeError, "generator raised StopIteration");
  }
}

// Runs one step at `depth` with the running flag set. Finishes the generator of that depth on an
// exception or at the end.
PyObject* run_step(GeneratorObject* g, PyObject* sent, size_t depth = 0) {
  if (g->running) {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
  }
  if (g->state == State::Finished) return nullptr;
  g->running = true;
  PyObject* item = body_step(g, sent, depth);
  g->running = false;
  if (!item) {
    if (PyErr_Occurred()) stop_iteration_to_runtime_error();
    finish_from(g, depth);
  }
  return item;
}

// The walk and depth that a generator object stands for; false when it has finished.
// The caller releases the reference to the walk put into `*walk`.
bool resolve(GeneratorObject* g, GeneratorObject** walk, size_t* depth) {
  if (g->kind != Kind::Nested) {
    *walk = reinterpret_cast<GeneratorObject*>(Py_NewRef(as_obj(g)));
    *depth = 0;
    return true;
  }
  if (!g->owner) return false;
  *walk = reinterpret_cast<GeneratorObject*>(Py_NewRef(as_obj(g->owner)));
  *depth = g->depth;
  return true;
}

PyObject* step(PyObject* o, PyObject* sent) {
  if (as_gen(o)->kind != Kind::Nested) return run_step(as_gen(o), sent);
  GeneratorObject* walk;
  size_t depth;
  if (!resolve(as_gen(o), &walk, &depth)) return nullptr;
  PyObject* item = run_step(walk, sent, depth);
  Py_DECREF(walk);
  return item;
}

PyObject* gen_iternext(PyObject* o) { return step(o, Py_None); }

PyObject* gen_send(PyObject* o, PyObject* value) {
  GeneratorObject* g = as_gen(o);
  if (g->kind == Kind::Nested) {
    PyObject* item = step(o, value);
    if (!item && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return item;
  }
  if (g->running) {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
  }
  if (g->state == State::Made && value != Py_None) {
    PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
    finish(g);
    return nullptr;
  }
  PyObject* item = run_step(g, value);
  if (!item && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
  return item;
}

// Raises the thrown exception inside the generator of `depth`: it finishes and the exception
// leaves it.
PyObject* raise_inside(GeneratorObject* g, size_t depth = 0) {
  stop_iteration_to_runtime_error();
  finish_from(g, depth);
  return nullptr;
}

bool set_thrown(PyObject* typ, PyObject* val, PyObject* tb) {
  if (tb == Py_None) tb = nullptr;
  if (tb && !PyTraceBack_Check(tb)) {
    PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
    return false;
  }
  if (PyExceptionClass_Check(typ)) {
    PyObject* exc;
    if (!val || val == Py_None) {
      exc = PyObject_CallNoArgs(typ);
    } else if (PyObject_TypeCheck(val, reinterpret_cast<PyTypeObject*>(typ))) {
      exc = Py_NewRef(val);
    } else if (PyTuple_Check(val)) {
      exc = PyObject_Call(typ, val, nullptr);
    } else {
      exc = PyObject_CallOneArg(typ, val);
    }
    if (!exc) return false;
    if (tb) PyException_SetTraceback(exc, tb);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    Py_DECREF(exc);
    return true;
  }
  if (PyExceptionInstance_Check(typ)) {
    if (val && val != Py_None) {
      PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
      return false;
    }
    if (tb) PyException_SetTraceback(typ, tb);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(typ)), typ);
    return true;
  }
  PyErr_Format(PyExc_TypeError,
               "exceptions must be classes or instances deriving from BaseException, not %s",
               Py_TYPE(typ)->tp_name);
  return false;
}

// throw() on the generator of `depth` of the walk `g`.
PyObject* throw_at(GeneratorObject* g, size_t depth, PyObject* typ, PyObject* val, PyObject* tb) {
  if (g->running) {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
  }
  if (g->state == State::Suspended && g->yieldfrom) {
    PyObject* sub = Py_NewRef(g->yieldfrom);
    PyObject* result = nullptr;
    g->running = true;
    if (PyErr_GivenExceptionMatches(typ, PyExc_GeneratorExit)) {
      PyObject* r = PyObject_CallMethod(sub, "close", nullptr);
      Py_XDECREF(r);
      g->running = false;
      Py_DECREF(sub);
      if (!r) return raise_inside(g, depth);
      if (!set_thrown(typ, val, tb)) return nullptr;
      return raise_inside(g, depth);
    }
    PyObject* meth = PyObject_GetAttrString(sub, "throw");
    if (!meth) {
      PyErr_Clear();
      g->running = false;
      Py_DECREF(sub);
      Py_CLEAR(g->yieldfrom);
      if (!set_thrown(typ, val, tb)) return nullptr;
      return raise_inside(g, depth);
    }
    result = PyObject_CallFunctionObjArgs(meth, typ, val ? val : Py_None, tb ? tb : Py_None,
                                          nullptr);
    Py_DECREF(meth);
    Py_DECREF(sub);
    g->running = false;
    if (result) return result;
    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return raise_inside(g, depth);
    PyErr_Clear();
    Py_CLEAR(g->yieldfrom);
    PyObject* item = run_step(g, Py_None, depth);
    if (!item && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return item;
  }
  if (!set_thrown(typ, val, tb)) return nullptr;
  return raise_inside(g, depth);
}

PyObject* gen_throw(PyObject* o, PyObject* args) {
  PyObject *typ, *val = nullptr, *tb = nullptr;
  if (!PyArg_UnpackTuple(args, "throw", 1, 3, &typ, &val, &tb)) return nullptr;
  GeneratorObject* walk;
  size_t depth;
  if (!resolve(as_gen(o), &walk, &depth)) {
    set_thrown(typ, val, tb);  // a finished nested walk lets the exception pass unchanged
    return nullptr;
  }
  PyObject* item = throw_at(walk, depth, typ, val, tb);
  Py_DECREF(walk);
  return item;
}

// close() on the generator of `depth` of the walk `g`.
PyObject* close_at(GeneratorObject* g, size_t depth) {
  if (g->running) {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
  }
  if (g->state == State::Suspended && g->yieldfrom) {
    PyObject* sub = Py_NewRef(g->yieldfrom);
    g->running = true;
    PyObject* r = PyObject_CallMethod(sub, "close", nullptr);
    g->running = false;
    Py_DECREF(sub);
    finish_from(g, depth);
    if (!r) return nullptr;
    Py_DECREF(r);
    Py_RETURN_NONE;
  }
  finish_from(g, depth);
  Py_RETURN_NONE;
}

PyObject* gen_close(PyObject* o, PyObject*) {
  GeneratorObject* walk;
  size_t depth;
  if (!resolve(as_gen(o), &walk, &depth)) Py_RETURN_NONE;
  PyObject* r = close_at(walk, depth);
  Py_DECREF(walk);
  return r;
}

// A nested generator object lets go of its walk (its level's slot no longer names it).
void detach_nested(GeneratorObject* g) {
  GeneratorObject* owner = g->owner;
  if (!owner) return;
  g->owner = nullptr;
  if (g->depth <= owner->levels.size() && owner->levels[g->depth - 1].nested == g) {
    owner->levels[g->depth - 1].nested = nullptr;
  }
  Py_DECREF(owner);
}

// The generator object of depth `depth + 1` of the walk `g`, made on first read; None when that
// depth has no open walk (an Element was just delivered at `depth`, or the walk is not suspended).
PyObject* nested_of(GeneratorObject* g, size_t depth) {
  if (g->kind != Kind::Walk || g->state != State::Suspended || depth >= g->levels.size()) {
    Py_RETURN_NONE;
  }
  if (depth + 1 == g->levels.size()) {
    if (g->yieldfrom) return Py_NewRef(g->yieldfrom);
    if (!g->pending) Py_RETURN_NONE;  // its walk has just ended
  }
  Level& level = g->levels[depth];
  if (!level.nested) {
    auto* nested = PyObject_GC_New(GeneratorObject, &GeneratorType);
    if (!nested) return nullptr;
    nested->kind = Kind::Nested;
    nested->state = State::Suspended;
    nested->running = false;
    nested->element = nested->current = nested->pending = nested->yieldfrom = nullptr;
    new (&nested->levels) std::vector<Level>();
    nested->owner = reinterpret_cast<GeneratorObject*>(Py_NewRef(as_obj(g)));
    nested->depth = depth + 1;
    PyObject_GC_Track(nested);
    level.nested = nested;
    return as_obj(nested);
  }
  return Py_NewRef(as_obj(level.nested));
}

int gen_traverse(PyObject* o, visitproc visit, void* arg) {
  GeneratorObject* g = as_gen(o);
  Py_VISIT(as_obj(g->owner));
  Py_VISIT(g->element);
  Py_VISIT(g->current);
  Py_VISIT(g->pending);
  Py_VISIT(g->yieldfrom);
  for (Level& l : g->levels) Py_VISIT(l.list);
  return 0;
}

int gen_clear(PyObject* o) {
  detach_nested(as_gen(o));
  release_state(as_gen(o));
  return 0;
}

void gen_dealloc(PyObject* o) {
  PyObject_GC_UnTrack(o);
  GeneratorObject* g = as_gen(o);
  detach_nested(g);
  release_state(g);
  g->levels.~vector();
  PyObject_GC_Del(o);
}

bool is_walk(PyObject* o) { return as_gen(o)->kind != Kind::Children; }

PyObject* get_name(PyObject* o, void*) {
  return PyUnicode_FromString(is_walk(o) ? "walk" : "__iter__");
}
PyObject* get_qualname(PyObject* o, void*) {
  return PyUnicode_FromString(is_walk(o) ? "Element.walk" : "Element.__iter__");
}
PyObject* get_running(PyObject* o, void*) {
  GeneratorObject* g = as_gen(o);
  return PyBool_FromLong(g->kind == Kind::Nested ? g->owner && g->owner->running : g->running);
}
PyObject* get_yieldfrom(PyObject* o, void*) {
  GeneratorObject* g = as_gen(o);
  if (g->kind != Kind::Nested) return nested_of(g, 0);
  if (!g->owner) Py_RETURN_NONE;
  return nested_of(g->owner, g->depth);
}
PyObject* get_code(PyObject* o, void*) {
  PyObject* code = is_walk(o) ? g_walk_code : g_iter_code;
  return Py_NewRef(code ? code : Py_None);
}
PyObject* get_none(PyObject*, void*) { Py_RETURN_NONE; }

PyGetSetDef gen_getset[] = {{"__name__", get_name, nullptr, nullptr, nullptr},
                            {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
                            {"gi_running", get_running, nullptr, nullptr, nullptr},
                            {"gi_yieldfrom", get_yieldfrom, nullptr, nullptr, nullptr},
                            {"gi_code", get_code, nullptr, nullptr, nullptr},
                            {"gi_frame", get_none, nullptr, nullptr, nullptr},
                            {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMethodDef gen_methods[] = {
    {"send", gen_send, METH_O, "send(arg) -> send 'arg' into generator,\nreturn next yielded value or raise StopIteration."},
    {"throw", gen_throw, METH_VARARGS, "throw(typ[,val[,tb]]) -> raise exception in generator,\nreturn next yielded value or raise StopIteration."},
    {"close", gen_close, METH_NOARGS, "close() -> raise GeneratorExit inside generator."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

PyObject* make_walk_generator(ElementObject* element) { return make(Kind::Walk, element); }
PyObject* make_children_generator(ElementObject* element) { return make(Kind::Children, element); }

int setup_generator_type() {
  if (GeneratorType.tp_flags & Py_TPFLAGS_READY) return 0;
  GeneratorType.tp_name = "pugixml_cython.pugixml.generator";
  GeneratorType.tp_basicsize = sizeof(GeneratorObject);
  GeneratorType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE;
  GeneratorType.tp_dealloc = gen_dealloc;
  GeneratorType.tp_traverse = gen_traverse;
  GeneratorType.tp_clear = gen_clear;
  GeneratorType.tp_iter = PyObject_SelfIter;
  GeneratorType.tp_iternext = gen_iternext;
  GeneratorType.tp_methods = gen_methods;
  GeneratorType.tp_getset = gen_getset;
  GeneratorType.tp_getattro = PyObject_GenericGetAttr;
  if (PyType_Ready(&GeneratorType) < 0) return -1;
  g_walk_code = make_code("walk", "self", true);
  if (!g_walk_code) return -1;
  g_iter_code = make_code("__iter__", "self", true);
  return g_iter_code ? 0 : -1;
}

}  // namespace pxml
