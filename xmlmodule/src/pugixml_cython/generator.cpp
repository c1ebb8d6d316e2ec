// Generators over the tree: the children of one Element, and the pre-order walk of a subtree.
// The walk keeps one (list, index) level per open depth on a stack of its own, so a deep
// document never deepens the native call stack.
#include "function.h"
#include "objects.h"

#include <new>
#include <vector>

namespace pxml {

namespace {

enum class Kind { Walk, Children };
enum class State { Made, Suspended, Finished };

struct Level {
  PyObject* list;
  Py_ssize_t index;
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
};

PyTypeObject GeneratorType = {PyVarObject_HEAD_INIT(nullptr, 0)};
PyObject* g_walk_code = nullptr;
PyObject* g_iter_code = nullptr;

GeneratorObject* as_gen(PyObject* o) { return reinterpret_cast<GeneratorObject*>(o); }

void release_state(GeneratorObject* g) {
  for (Level& l : g->levels) Py_DECREF(l.list);
  g->levels.clear();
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
  PyObject_GC_Track(g);
  return reinterpret_cast<PyObject*>(g);
}

// Pushes the children list of `element` as a new level; false with TypeError when it has none.
bool push_children(GeneratorObject* g, PyObject* element) {
  PyObject* children = reinterpret_cast<ElementObject*>(element)->_children;
  if (!children || !PyList_Check(children)) {
    PyErr_SetString(PyExc_TypeError, "'NoneType' object is not iterable");
    return false;
  }
  try {
    g->levels.push_back({Py_NewRef(children), 0});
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

// One step of the generator body. Returns the next item, or null: with an exception set on
// failure, without one at the end.
PyObject* body_step(GeneratorObject* g, PyObject* sent) {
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
    if (g->levels.empty()) return nullptr;
    Level& top = g->levels.back();
    if (top.index >= PyList_GET_SIZE(top.list)) {
      Py_DECREF(top.list);
      g->levels.pop_back();
      if (g->kind == Kind::Children) return nullptr;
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

// Runs one step with the running flag set. Finishes the generator on an exception or at the end.
PyObject* run_step(GeneratorObject* g, PyObject* sent) {
  if (g->running) {
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return nullptr;
  }
  if (g->state == State::Finished) return nullptr;
  g->running = true;
  PyObject* item = body_step(g, sent);
  g->running = false;
  if (!item) {
    if (PyErr_Occurred()) stop_iteration_to_runtime_error();
    finish(g);
  }
  return item;
}

PyObject* gen_iternext(PyObject* o) { return run_step(as_gen(o), Py_None); }

PyObject* gen_send(PyObject* o, PyObject* value) {
  GeneratorObject* g = as_gen(o);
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

// Raises the thrown exception inside the generator: it finishes and the exception leaves it.
PyObject* raise_inside(GeneratorObject* g) {
  stop_iteration_to_runtime_error();
  finish(g);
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

PyObject* gen_throw(PyObject* o, PyObject* args) {
  PyObject *typ, *val = nullptr, *tb = nullptr;
  if (!PyArg_UnpackTuple(args, "throw", 1, 3, &typ, &val, &tb)) return nullptr;
  GeneratorObject* g = as_gen(o);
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
      if (!r) return raise_inside(g);
      if (!set_thrown(typ, val, tb)) return nullptr;
      return raise_inside(g);
    }
    PyObject* meth = PyObject_GetAttrString(sub, "throw");
    if (!meth) {
      PyErr_Clear();
      g->running = false;
      Py_DECREF(sub);
      Py_CLEAR(g->yieldfrom);
      if (!set_thrown(typ, val, tb)) return nullptr;
      return raise_inside(g);
    }
    result = PyObject_CallFunctionObjArgs(meth, typ, val ? val : Py_None, tb ? tb : Py_None,
                                          nullptr);
    Py_DECREF(meth);
    Py_DECREF(sub);
    g->running = false;
    if (result) return result;
    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return raise_inside(g);
    PyErr_Clear();
    Py_CLEAR(g->yieldfrom);
    PyObject* item = run_step(g, Py_None);
    if (!item && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return item;
  }
  if (!set_thrown(typ, val, tb)) return nullptr;
  return raise_inside(g);
}

PyObject* gen_close(PyObject* o, PyObject*) {
  GeneratorObject* g = as_gen(o);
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
    finish(g);
    if (!r) return nullptr;
    Py_DECREF(r);
    Py_RETURN_NONE;
  }
  finish(g);
  Py_RETURN_NONE;
}

int gen_traverse(PyObject* o, visitproc visit, void* arg) {
  GeneratorObject* g = as_gen(o);
  Py_VISIT(g->element);
  Py_VISIT(g->current);
  Py_VISIT(g->pending);
  Py_VISIT(g->yieldfrom);
  for (Level& l : g->levels) Py_VISIT(l.list);
  return 0;
}

int gen_clear(PyObject* o) {
  release_state(as_gen(o));
  return 0;
}

void gen_dealloc(PyObject* o) {
  PyObject_GC_UnTrack(o);
  GeneratorObject* g = as_gen(o);
  release_state(g);
  g->levels.~vector();
  PyObject_GC_Del(o);
}

PyObject* get_name(PyObject* o, void*) {
  return PyUnicode_FromString(as_gen(o)->kind == Kind::Walk ? "walk" : "__iter__");
}
PyObject* get_qualname(PyObject* o, void*) {
  return PyUnicode_FromString(as_gen(o)->kind == Kind::Walk ? "Element.walk" : "Element.__iter__");
}
PyObject* get_running(PyObject* o, void*) { return PyBool_FromLong(as_gen(o)->running); }
PyObject* get_yieldfrom(PyObject* o, void*) {
  return Py_NewRef(as_gen(o)->yieldfrom ? as_gen(o)->yieldfrom : Py_None);
}
PyObject* get_code(PyObject* o, void*) {
  PyObject* code = as_gen(o)->kind == Kind::Walk ? g_walk_code : g_iter_code;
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
