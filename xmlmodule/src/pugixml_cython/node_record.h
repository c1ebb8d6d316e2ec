// The per-node record: a snapshot of one parser node. Its strings are copies kept in the store
// of the tree it belongs to, so they stay valid after the parser document is gone.
#pragma once

#include "common.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pxml {

using cpp_string_map = std::map<std::string, std::string>;

// One segment of a node path. Segments form an immutable chain from a node up to the document
// node; nodes with the same path share one segment.
struct PathLink {
  const PathLink* parent;
  const char* name;  // NUL-terminated
  std::string path() const;  // segment names from the top of the chain, joined by '/'
};

// One attribute of a record, both strings NUL-terminated.
struct AttributeEntry {
  const char* name;
  const char* value;
};

// Holds the copied strings, path segments and attribute tables of one built tree in large
// blocks. Every record filled from it holds a reference; the last one frees it all at once.
class TreeStore {
 public:
  static TreeStore* make() { return new TreeStore(); }
  static void retain(TreeStore* store) {
    if (store) ++store->refs_;
  }
  static void release(TreeStore* store) {
    if (store && --store->refs_ == 0) delete store;
  }

  const char* copy(const char* text);  // NUL-terminated copy
  // The shared segment for `name` below `parent` (null: the document node's own segment).
  const PathLink* link(const PathLink* parent, const char* name);
  // A table of `count` attributes, sorted by name bytes, the last of equal names kept.
  const AttributeEntry* attributes(std::vector<AttributeEntry>& scratch, uint32_t* count);
  // Drops what only building needs.
  void end_build() { links_ = {}; }

 private:
  TreeStore() = default;
  void* allocate(size_t size, size_t align);

  struct LinkKey {
    const PathLink* parent;
    std::string_view name;
    bool operator==(const LinkKey& o) const { return parent == o.parent && name == o.name; }
  };
  struct LinkHash {
    size_t operator()(const LinkKey& k) const {
      return std::hash<std::string_view>()(k.name) ^ (reinterpret_cast<uintptr_t>(k.parent) >> 4);
    }
  };

  uint64_t refs_ = 1;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  std::unordered_map<LinkKey, const PathLink*, LinkHash> links_;
};

struct node_struct {
  int32_t type = 0;
  uint32_t attribute_count = 0;
  const PathLink* path = nullptr;  // null: empty name and path
  const char* text = nullptr;      // a copy of the first child's character data, or null
  const AttributeEntry* attribute_table = nullptr;
  int64_t depth = 0;
  uint64_t hash_value = 0;
  TreeStore* store = nullptr;  // holds what path, text and attribute_table point to

  node_struct() = default;
  node_struct(const node_struct&) = delete;
  node_struct& operator=(const node_struct&) = delete;
  ~node_struct() { TreeStore::release(store); }

  // The node handle was null (also true after a reset).
  bool is_empty() const { return type == 0; }
  // The first child is character data (the text).
  bool has_text() const { return text != nullptr; }
  const char* name() const { return path ? path->name : ""; }
  std::string full_path() const { return path ? path->path() : std::string(); }
};

int _reset_node_struct(node_struct& rec);

// Fills the record from `node`, copying its strings into `store`. `parent_link` is the path of
// the node's parent (null: found from the parser node). Returns 0, or -1 with a Python exception
// set.
int _fill_node_struct(node_struct& rec, const pugi::xml_node& node, int64_t depth,
                      const PathLink* parent_link, TreeStore* store);

PyObject* _attribute_map_to_dict(cpp_string_map& attributes);
PyObject* attribute_table_to_dict(const AttributeEntry* table, uint32_t count);

// Decodes UTF-8 bytes strictly; an empty string gives the empty str.
PyObject* decode_utf8(const char* bytes, size_t size);
inline PyObject* decode_utf8(const std::string& bytes) {
  return decode_utf8(bytes.data(), bytes.size());
}

}  // namespace pxml
