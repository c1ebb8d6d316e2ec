// The per-node record: a snapshot of one parser node, owned entirely by its holder.
#pragma once

#include "common.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace pxml {

using cpp_string_map = std::map<std::string, std::string>;

// One segment of a node path. Segments form a shared, immutable chain from a node up to the
// document node, so each record keeps only its own name while the whole path stays readable
// (and stays valid after the parser document is gone).
class PathLink {
 public:
  static PathLink* make(PathLink* parent, const char* name);  // takes a new ref on parent
  static void retain(PathLink* link) {
    if (link) ++link->refs_;
  }
  static void release(PathLink* link);  // iterative, so long chains free without recursion

  const std::string& name() const { return name_; }
  std::string path() const;  // segment names from the top of the chain, joined by '/'

 private:
  PathLink(PathLink* parent, const char* name) : parent_(parent), name_(name) {}
  uint64_t refs_ = 1;
  PathLink* parent_;
  std::string name_;
};

struct node_struct {
  int32_t type = 0;
  PathLink* path = nullptr;  // null: empty name and path
  std::unique_ptr<cpp_string_map> attribute_map;  // null while the node has no attributes
  std::string text;  // a copy of the first child's character data, valid while has_text
  bool is_empty = false;
  bool has_text = false;
  int64_t depth = 0;
  uint64_t hash_value = 0;

  node_struct() = default;
  node_struct(const node_struct&) = delete;
  node_struct& operator=(const node_struct&) = delete;
  ~node_struct() { PathLink::release(path); }

  const std::string& name() const;
  // The attribute map; an empty one when the node has none (read only in that case).
  cpp_string_map& attributes();
  std::string full_path() const { return path ? path->path() : std::string(); }
};

int _reset_node_struct(node_struct& rec);

// Fills the record from `node`. `parent_link` is the path chain of the node's parent (null for
// the document element, whose parent is the document node). Returns 0, or -1 with a Python
// exception set.
int _fill_node_struct(node_struct& rec, const pugi::xml_node& node, int64_t depth,
                      PathLink* parent_link);

PyObject* _attribute_map_to_dict(cpp_string_map& attributes);

// Decodes UTF-8 bytes strictly; an empty string gives the empty str.
PyObject* decode_utf8(const std::string& bytes);

}  // namespace pxml
