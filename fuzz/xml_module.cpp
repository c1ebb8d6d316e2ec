// The XML document module, driven through its Python interface inside an embedded interpreter:
// load a document with node-type exclusions, run XPath searches, then walk the tree and read
// every element's properties and positions.
// Input: a first byte, then NUL-separated fields. The first byte is a bit set: bits 0-6 exclude
// node types 2-8 (element, text, CDATA, comment, PI, declaration, doctype); bit 7 decodes the
// text with surrogate escapes instead of replacement characters, so lone surrogates reach the
// module. The first field is the document, each further field (up to 4) an XPath query.
// Limits: 64 KiB input, 10 s per input, 2.5 GiB.
// The interpreter uses the C allocator (as PYTHONMALLOC=malloc would set) so AddressSanitizer sees every
// object the module allocates; the interpreter and pugixml are Debian's and uninstrumented, so
// faults inside pugixml's parser and XPath engine are only seen where they touch our memory.
// Any Python exception other than the module's documented errors (RuntimeError for a document
// that does not parse, ValueError for a bad query, UnicodeError for text that is not UTF-8) is a
// finding: it means a wrong result, an error without an exception, or a type mismatch.
//
// Leaks are checked from the first input to the last, in two ways:
// - after every input a full collection, then no Document or Element may be left (an object the
//   collector tracks stays reachable through its lists, so LeakSanitizer cannot see it). The
//   interpreter's own objects are frozen once at start, so the collection walks only what the
//   input made;
// - every XML_FUZZ_LEAK_EVERY inputs (default 2000) and at exit, one LeakSanitizer pass for
//   memory nothing refers to any more (a reference the module forgot to drop, a lost buffer).
//   libFuzzer's own pass after each input that ends with more allocations than frees is off:
//   the interpreter's free lists and caches make many inputs look so, each pass costs ~70 ms,
//   and libFuzzer drops the check without a word after 1,000 of them. When a pass finds a leak, the inputs since
//   the one before are written to <artifact_prefix>leak-window-<pid>/; replaying them with
//   XML_FUZZ_LEAK_EVERY=1 (a pass after each, as scripts/fuzz.sh check does) names the input.
#include <Python.h>

#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
    # Names and paths are copies of the document's own text, which was valid UTF-8; text and
    # attribute values may hold a character reference beyond Unicode (&#x263A63A;), whose bytes
    # are not UTF-8, and then reading them raises UnicodeDecodeError.
    e.name, e.path, e.has_text, e.is_empty, e.is_null, e.hash_value, bool(e), len(e)
    assert isinstance(e.type, px.NodeType)
    assert e.root is root
    for read in (lambda: e.text, lambda: e.attributes, lambda: repr(e)):
        try:
            read()
        except UnicodeDecodeError:
            pass
    position = e.node_position
    assert doc.get_node_by_position(position) is e, (position, e.name)
    assert root.find_from_position(position) is e
    for i, child in enumerate(e):
        assert child.parent is e and e[i] is child


def run(data):
    exercise(data)
    gc.collect()
    kept = [type(o).__name__ for o in gc.get_objects() if type(o) in MODULE_TYPES]
    assert not kept, f"{len(kept)} objects of the module outlive the input: {kept[:5]}"


def exercise(data):
    flags = data[0] if data else 0
    fields = data[1:].split(b"\0", 4)
    errors = "surrogateescape" if flags & 0x80 else "replace"
    doc = px.Document()
    doc.set_node_type_exclusions([px.NodeType(t) for t in range(2, 9) if flags & (1 << (t - 2))])
    try:
        doc.load_string(fields[0].decode("utf-8", errors))
    except EXPECTED:
        pass
    root = doc.get_root()
    for query in fields[1:]:
        try:
            first = doc.xpath_find(query.decode("utf-8", errors))
            every = doc.xpath_findall(query.decode("utf-8", errors))
        except EXPECTED:
            continue
        # xpath_findall keeps the engine's order, which need not be document order; xpath_find
        # answers the first match in document order, None when that is no element of the tree
        # (an attribute, text, the document node, an excluded node).
        if first is not None:
            assert any(e is first for e in every), (first, every)
            before = [e for e in every if e is not None and e.node_position < first.node_position]
            assert not before, (first, before)
    if root is not None:
        for e in root.walk():
            check_element(doc, root, e)
    doc.clear()


# Everything made so far lives for the whole run: frozen, so the collection after each input
# walks only what that input made.
gc.collect()
gc.freeze()
)PY";

PyObject* g_run = nullptr;

// The inputs run since the last LeakSanitizer pass, and how many make a pass.
std::vector<std::string> g_window;
size_t g_leak_every = 2000;
std::string g_artifact_prefix = "./";

// One LeakSanitizer pass over everything the inputs since the last one may have left.
void leak_pass() {
  if (g_window.empty()) return;
  if (__lsan_do_recoverable_leak_check() == 0) {
    g_window.clear();
    return;
  }
  const std::string dir = g_artifact_prefix + "leak-window-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  for (size_t i = 0; i < g_window.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/input-%05zu", i);
    if (FILE* f = std::fopen((dir + name).c_str(), "wb")) {
      std::fwrite(g_window[i].data(), 1, g_window[i].size(), f);
      std::fclose(f);
    }
  }
  std::fprintf(stderr,
               "LeakSanitizer: one of the last %zu inputs leaked; they are in %s/ (replay them "
               "one at a time to name it: XML_FUZZ_LEAK_EVERY=1 <this program> -runs=1 %s/*)\n",
               g_window.size(), dir.c_str(), dir.c_str());
  std::_Exit(1);  // not exit(): the pass at exit would report the same leak again
}

}  // namespace

// The interpreter keeps objects for its whole life that it never frees (it is never finalised
// here), so the check at exit is the harness's own last pass (leak_pass), not the sanitizer's.
extern "C" const char* __asan_default_options() { return "leak_check_at_exit=0"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // libFuzzer's pass after single inputs off (see the top of this file): the flag goes first,
  // so one given on the command line still wins.
  static std::vector<char*> args;
  static char no_leak_pass[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, no_leak_pass);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg = args[i];
    if (arg.rfind("-artifact_prefix=", 0) == 0) g_artifact_prefix = arg.substr(17);
  }
  if (const char* every = std::getenv("XML_FUZZ_LEAK_EVERY")) g_leak_every = std::max(1, std::atoi(every));
  std::atexit(leak_pass);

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
  g_window.emplace_back(reinterpret_cast<const char*>(data), size);
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data),
                                              static_cast<Py_ssize_t>(size));
  PyObject* result = bytes ? PyObject_CallOneArg(g_run, bytes) : nullptr;
  Py_XDECREF(bytes);
  if (!result) {
    PyErr_Print();
    std::abort();
  }
  Py_DECREF(result);
  if (g_window.size() >= g_leak_every) leak_pass();
  return 0;
}
