// The module's two classes, their native state and their tables of internal operations.
#pragma once

#include "common.h"
#include "node_index.h"
#include "node_record.h"

#include <pugixml.hpp>

#include <cstdint>
#include <set>
#include <vector>

namespace pxml {

struct ElementObject;
struct DocumentObject;

using ExclusionSet = std::set<int32_t>;

struct ElementVTable {
  ElementObject* (*_create)(const pugi::xml_node& node, const ExclusionSet& exclusions,
                            PyObject* parent);
  int (*_initialize_node_struct)(ElementObject* self, const pugi::xml_node& node,
                                 const ExclusionSet& exclusions, PyObject* parent);
  int (*_build_children)(ElementObject* self, const pugi::xml_node& node,
                         const ExclusionSet& exclusions);
  int (*_clear)(ElementObject* self);
  ElementObject* (*_find_root)(ElementObject* self);
  int32_t (*_get_node_type)(ElementObject* self);
  bool (*_is_null)(ElementObject* self);
  int (*_construct_position_indices)(ElementObject* self);
};

struct ElementObject {
  PyObject_HEAD
  ElementVTable* vtab;
  node_struct record;
  uint64_t _position_index;  // index among the parent's children (0 for a root)
  std::vector<uint64_t>* _position_indices;  // the node position once computed, else null
  PyObject* _parent;    // Element or None
  PyObject* _children;  // list, or None once the collector has cleared the Element
};

// What the first match of an XPath search needs to find its Element: the node kind and the
// parser's hash value.
struct MatchRecord {
  int32_t type = 0;
  uint64_t hash_value = 0;
};

struct DocumentVTable {
  pugi::xml_document* (*_get_document)(DocumentObject* self);
  int (*_reset)(DocumentObject* self);
  int (*_load_string)(DocumentObject* self, const char* text);
  int (*_has_root)(DocumentObject* self);
  PyObject* (*_get_root)(DocumentObject* self);
  int (*_collect_nodes_by_hash_value)(DocumentObject* self);
  PyObject* (*_find_from_hash_value)(DocumentObject* self, uint64_t hash);
  int (*_xpath_find)(DocumentObject* self, const char* xpath, MatchRecord& record);
  // Appends the hash value of every kept match, in the engine's order (all a lookup needs).
  int (*_xpath_findall)(DocumentObject* self, const char* xpath,
                        std::vector<uint64_t>& hash_values);
};

struct DocumentObject {
  PyObject_HEAD
  DocumentVTable* vtab;
  pugi::xml_document _document;
  PyObject* _root;  // Element, or None before __init__
  int32_t _has_document;
  PyObject* _nodes_by_hash;  // dict, or None before __init__
  ExclusionSet _node_type_exclusions;
  PyObject* _text;  // bytes the parser document was parsed from in place, or null
  NodeIndex _index;  // the hash map's native copy (filled and emptied with it)
};

extern PyTypeObject ElementType;
extern PyTypeObject DocumentType;
extern ElementVTable element_vtable;
extern DocumentVTable document_vtable;

inline bool is_element(PyObject* o) { return PyObject_TypeCheck(o, &ElementType); }

// Creates a null Element (what calling the class with no arguments gives).
ElementObject* new_null_element();

// Type set-up (readying, vtable capsules, pickling refusal); run once per process.
int setup_element_type(PyObject* module);
int setup_document_type(PyObject* module);
int bind_element_methods();
int bind_document_methods();

// The walk generator of an Element (used by the hash map fill and by Element.walk).
PyObject* make_walk_generator(ElementObject* element);
PyObject* make_children_generator(ElementObject* element);
int setup_generator_type();

// NodeType conversion of a native node kind number.
PyObject* node_type_from_int(int32_t kind);


}  // namespace pxml
