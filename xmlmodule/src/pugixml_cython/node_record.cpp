/*
 * Snapshots parser nodes into records whose strings, path segments and attribute tables live in a
 * reference-counted TreeStore arena, and turns attribute maps or tables into Python dicts.
 * _fill_node_struct moves the record's reference to the given store, finds or builds the shared
 * path chain through TreeStore::link, and copies the text and the de-duplicated attributes. All of
 * these end up in allocate, which carves pieces out of large blocks that are freed only when the
 * last record releases the store.
 */
#include "node_record.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace pxml {

namespace {
// A request bigger than this gets a block of its own, sized to the request plus its alignment.
constexpr size_t kBlockSize = 64 * 1024;
}

// Works in two passes. The first sums the name lengths and counts segments, so the string is sized
// once and pre-filled with '/'. The second writes names backward from the end. Example: names "a",
// "b", "c" (top first) give length 3+3-1=5; "c" lands at 4, "b" at 2, "a" at 0, giving "a/b/c".
std::string PathLink::path() const {
  size_t size = 0;
  size_t count = 0;
  for (const PathLink* p = this; p; p = p->parent) {
    size += strlen(p->name);
    ++count;
  }
  std::string out(size + count - 1, '/');
  size_t end = out.size();
  for (const PathLink* p = this; p; p = p->parent) {
    size_t n = strlen(p->name);
    end -= n;
    out.replace(end, n, p->name, n);
    // Stops at 0 so writing the topmost name leaves end at 0 instead of wrapping below zero.
    if (end > 0) --end;
  }
  return out;
}

void* TreeStore::allocate(size_t size, size_t align) {
  // Counts the bytes needed to reach the next multiple of align; the outer % turns a full align
  // into 0 when next_ is already aligned.
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (pad + size > left_) {
    // Adding align guarantees the request still fits after padding; whatever was left in the old
    // block is abandoned.
    size_t block = std::max(kBlockSize, size + align);
    blocks_.push_back(std::make_unique<char[]>(block));
    next_ = blocks_.back().get();
    left_ = block;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  void* out = next_ + pad;
  next_ += pad + size;
  left_ -= pad + size;
  return out;
}

const char* TreeStore::copy(const char* text) {
  size_t n = strlen(text) + 1;
  char* out = static_cast<char*>(allocate(n, 1));
  memcpy(out, text, n);
  return out;
}

// De-duplicates segments by (parent, name), so every node with the same path gets the same
// segment. The lookup borrows the caller's name, but the stored key views the copied name, so the
// map never points into parser memory. Sharing holds only until end_build clears the map.
const PathLink* TreeStore::link(const PathLink* parent, const char* name) {
  auto found = links_.find(LinkKey{parent, name});
  if (found != links_.end()) return found->second;
  auto* link = static_cast<PathLink*>(allocate(sizeof(PathLink), alignof(PathLink)));
  link->parent = parent;
  link->name = copy(name);
  links_.emplace(LinkKey{parent, link->name}, link);
  return link;
}

// The sort is stable, so equal names keep their document order, and keeping the last of each run
// acts like a later dict assignment. Example: b=1, a=2, b=3 sorts to a=2, b=1, b=3 and keeps a=2,
// b=3.
const AttributeEntry* TreeStore::attributes(std::vector<AttributeEntry>& scratch,
                                            uint32_t* count) {
  // Stable sort by unsigned bytes, then keep the last of each run of equal names.
  std::stable_sort(scratch.begin(), scratch.end(), [](const AttributeEntry& a, const AttributeEntry& b) {
    return strcmp(a.name, b.name) < 0;  // strcmp compares as unsigned char
  });
  size_t kept = 0;
  for (size_t i = 0; i < scratch.size(); ++i) {
    if (i + 1 < scratch.size() && strcmp(scratch[i].name, scratch[i + 1].name) == 0) continue;
    scratch[kept++] = scratch[i];
  }
  if (kept > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many attributes");
  // The scratch entries point into parser memory, so both the table and its strings are copied
  // into the store.
  auto* table = static_cast<AttributeEntry*>(
      allocate(kept * sizeof(AttributeEntry), alignof(AttributeEntry)));
  for (size_t i = 0; i < kept; ++i) {
    table[i].name = copy(scratch[i].name);
    table[i].value = copy(scratch[i].value);
  }
  *count = static_cast<uint32_t>(kept);
  return table;
}

// The pointer is cleared before the release, so the record never refers to a store that release
// may delete.
int _reset_node_struct(node_struct& rec) {
  rec.type = 0;
  rec.path = nullptr;
  rec.text = nullptr;
  rec.attribute_table = nullptr;
  rec.attribute_count = 0;
  rec.depth = 0;
  rec.hash_value = 0;
  TreeStore* store = rec.store;
  rec.store = nullptr;
  TreeStore::release(store);
  return 0;
}

int _fill_node_struct(node_struct& rec, const pugi::xml_node& node, int64_t depth,
                      const PathLink* parent_link, TreeStore* store) {
  try {
    // The reference only moves when the store changes, so refilling a record from the same tree
    // touches no counts.
    if (rec.store != store) {
      TreeStore::retain(store);
      TreeStore::release(rec.store);
      rec.store = store;
    }
    rec.type = static_cast<int32_t>(node.type());
    const PathLink* link = nullptr;
    if (node && node.type() != pugi::node_document) {  // the document node has an empty path
      // Without a parent link, the ancestors are collected bottom-up and then linked top-down from
      // null. This gives the same shared chain a top-down build would give.
      if (!parent_link) {
        std::vector<pugi::xml_node> chain;  // the ancestors, the document node included
        for (pugi::xml_node n = node.parent(); n; n = n.parent()) chain.push_back(n);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          parent_link = store->link(parent_link, it->name());
        }
      }
      link = store->link(parent_link, node.name());
    }
    rec.path = link;
    rec.hash_value = node.hash_value();
    rec.depth = depth;
    pugi::xml_node first = node.first_child();
    bool has_text = node && first && first.type() == pugi::node_pcdata;
    rec.text = has_text ? store->copy(node.text().get()) : nullptr;
    rec.attribute_table = nullptr;
    rec.attribute_count = 0;
    if (node.first_attribute()) {
      // Reused across calls so each node does not reallocate; its entries are valid only until
      // attributes() copies them.
      thread_local std::vector<AttributeEntry> scratch;
      scratch.clear();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        scratch.push_back({a.name(), a.value()});
      }
      rec.attribute_table = store->attributes(scratch, &rec.attribute_count);
    }
    return 0;
  } catch (...) {
    PyGILState_STATE g = PyGILState_Ensure();
    translate_native_exception();
    add_traceback("pugixml_cython.pugixml._fill_node_struct", __LINE__);
    PyGILState_Release(g);
    return -1;
  }
}

PyObject* decode_utf8(const char* bytes, size_t size) {
  // An empty view may carry a null data pointer, so the empty str is made without passing it to
  // the decoder.
  if (size == 0) return PyUnicode_FromStringAndSize(nullptr, 0);
  return PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(size), nullptr);
}

namespace {

// Builds a dict from `count` entries, each given as its value's and then its key's bytes, in
// order; both made strictly from UTF-8. `entry(i, key, value)` fills two string views.
template <typename Entry>
PyObject* entries_to_dict(size_t count, Entry entry) {
  PyObject* dict = PyDict_New();
  if (!dict) {
    add_traceback("pugixml_cython.pugixml._attribute_map_to_dict", __LINE__);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    std::string_view key, value;
    entry(i, key, value);
    PyObject* v = decode_utf8(value.data(), value.size());
    if (!v) goto fail;
    PyObject* k = decode_utf8(key.data(), key.size());
    if (!k) {
      Py_DECREF(v);
      goto fail;
    }
    int rc = PyDict_SetItem(dict, k, v);
    Py_DECREF(k);
    Py_DECREF(v);
    if (rc < 0) goto fail;
  }
  return dict;
fail:
  Py_DECREF(dict);
  add_traceback("pugixml_cython.pugixml._attribute_map_to_dict", __LINE__);
  return nullptr;
}

}  // namespace

// The lambda ignores the index and advances its own iterator, relying on entries_to_dict calling
// it exactly once for each i in increasing order.
PyObject* _attribute_map_to_dict(cpp_string_map& attributes) {
  auto it = attributes.begin();
  return entries_to_dict(attributes.size(), [&it](size_t, std::string_view& k, std::string_view& v) {
    k = it->first;
    v = it->second;
    ++it;
  });
}

PyObject* attribute_table_to_dict(const AttributeEntry* table, uint32_t count) {
  return entries_to_dict(count, [table](size_t i, std::string_view& k, std::string_view& v) {
    k = table[i].name;
    v = table[i].value;
  });
}

}  // namespace pxml
