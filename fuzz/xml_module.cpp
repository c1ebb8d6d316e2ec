// The XML document module, driven through its Python interface inside an embedded interpreter:
// load a document with node-type exclusions, run XPath searches, then walk the tree and read
// every element's properties and positions.
// Input: NUL-separated fields. The first byte of the first field is a bit set: bits 0-6 exclude
// node types 2-8 (element, text, CDATA, comment, PI, declaration, doctype); bit 7 decodes the
// text with surrogate escapes instead of replacement characters, so lone surrogates reach the
// module. The rest of the first field is the document, each further field (up to 4) an XPath
// query. Limits: 64 KiB input, 10 s per input, 2.5 GiB.
// The interpreter uses the C allocator (as PYTHONMALLOC=malloc would set) so AddressSanitizer sees every
// object the module allocates; the interpreter and pugixml are Debian's and uninstrumented, so
// faults inside pugixml's parser and XPath engine are only seen where they touch our memory.
// Any Python exception other than the module's documented errors (RuntimeError for a document
// that does not parse, ValueError for a bad query, UnicodeError for text that is not UTF-8) is a
// finding: it means a wrong result, an error without an exception, or a type mismatch.
#include <Python.h>

#include <cstdlib>

#include "fuzz_input.h"

extern "C" PyObject* PyInit_pugixml();

namespace {

constexpr const char* kHarness = R"PY(
import gc, os, sys, types
import importlib._bootstrap as bootstrap
import importlib.machinery as machinery

package = types.ModuleType("pugixml_cython")
package.__path__ = []
sys.modules["pugixml_cython"] = package
px = bootstrap._load(machinery.ModuleSpec("pugixml_cython.pugixml", machinery.BuiltinImporter,
                                          origin="built-in"))
EXPECTED = (RuntimeError, ValueError, UnicodeError)
MODULE_TYPES = (px.Document, px.Element)


def check_element(doc, root, e):
    e.name, e.path, e.text, e.has_text, e.is_empty, e.is_null, e.hash_value, bool(e), len(e)
    assert isinstance(e.type, px.NodeType)
    assert e.root is root
    try:
        e.attributes
        repr(e)
    except UnicodeError:
        pass
    position = e.node_position
    assert doc.get_node_by_position(position) is e, (position, e.name)
    assert root.find_from_position(position) is e
    for i, child in enumerate(e):
        assert child.parent is e and e[i] is child


# Objects the garbage collector tracks stay reachable through its lists, so the leak check cannot
# see them: none of the module's objects may outlive an input. A full collection costs far more
# than an input, so it runs every LEAK_EVERY inputs (XML_FUZZ_LEAK_EVERY=1 pins a leak to its
# input when one shows).
LEAK_EVERY = int(os.environ.get("XML_FUZZ_LEAK_EVERY", "256"))
inputs = 0


def run(data):
    global inputs
    exercise(data)
    inputs += 1
    if inputs % LEAK_EVERY == 0:
        gc.collect()
        kept = [o for o in gc.get_objects() if type(o) in MODULE_TYPES]
        assert not kept, kept[:3]


def exercise(data):
    fields = data.split(b"\0", 4)
    head = fields[0]
    flags = head[0] if head else 0
    errors = "surrogateescape" if flags & 0x80 else "replace"
    doc = px.Document()
    doc.set_node_type_exclusions([px.NodeType(t) for t in range(2, 9) if flags & (1 << (t - 2))])
    try:
        doc.load_string(head[1:].decode("utf-8", errors))
    except EXPECTED:
        pass
    root = doc.get_root()
    for query in fields[1:]:
        try:
            first = doc.xpath_find(query.decode("utf-8", errors))
            every = doc.xpath_findall(query.decode("utf-8", errors))
            found = [e for e in every if e is not None]
            assert (first is None) == (not found) or None in every, (first, every)
            if first is not None:
                assert first is found[0]
        except EXPECTED:
            pass
    if root is not None:
        for e in root.walk():
            check_element(doc, root, e)
    doc.clear()
)PY";

PyObject* g_run = nullptr;

}  // namespace

// The interpreter keeps objects for its whole life that it never frees (it is never finalised
// here), and Debian's build has no frame pointers to tell them apart: the leak check at exit is
// off, the check after each input (libFuzzer's -detect_leaks) stays on and sees what one input
// leaves unreachable.
extern "C" const char* __asan_default_options() { return "leak_check_at_exit=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The C allocator instead of the interpreter's pools, so AddressSanitizer sees every object.
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
  if (PyStatus_Exception(Py_PreInitialize(&preconfig))) std::abort();
  if (PyImport_AppendInittab("pugixml_cython.pugixml", PyInit_pugixml) < 0) std::abort();
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  config.install_signal_handlers = 0;
  if (PyStatus_Exception(Py_InitializeFromConfig(&config))) std::abort();
  PyConfig_Clear(&config);
  PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* done = PyRun_String(kHarness, Py_file_input, main_dict, main_dict);
  if (!done) {
    PyErr_Print();
    std::abort();
  }
  Py_DECREF(done);
  g_run = PyDict_GetItemString(main_dict, "run");
  if (!g_run) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data),
                                              static_cast<Py_ssize_t>(size));
  PyObject* result = bytes ? PyObject_CallOneArg(g_run, bytes) : nullptr;
  Py_XDECREF(bytes);
  if (!result) {
    PyErr_Print();
    std::abort();
  }
  Py_DECREF(result);
  return 0;
}
