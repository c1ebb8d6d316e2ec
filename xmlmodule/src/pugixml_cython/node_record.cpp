#include "node_record.h"

#include <vector>

namespace pxml {

namespace {
const std::string kEmpty;
}

PathLink* PathLink::make(PathLink* parent, const char* name) {
  retain(parent);
  try {
    return new PathLink(parent, name);
  } catch (...) {
    release(parent);
    throw;
  }
}

void PathLink::release(PathLink* link) {
  while (link && --link->refs_ == 0) {
    PathLink* parent = link->parent_;
    delete link;
    link = parent;
  }
}

std::string PathLink::path() const {
  size_t size = 0;
  size_t count = 0;
  for (const PathLink* p = this; p; p = p->parent_) {
    size += p->name_.size();
    ++count;
  }
  std::string out(size + count - 1, '/');
  size_t end = out.size();
  for (const PathLink* p = this; p; p = p->parent_) {
    end -= p->name_.size();
    out.replace(end, p->name_.size(), p->name_);
    if (end > 0) --end;
  }
  return out;
}

const std::string& node_struct::name() const { return path ? path->name() : kEmpty; }

cpp_string_map& node_struct::attributes() {
  static cpp_string_map none;
  return attribute_map ? *attribute_map : none;
}

int _reset_node_struct(node_struct& rec) {
  rec.type = 0;
  PathLink::release(rec.path);
  rec.path = nullptr;
  rec.attribute_map.reset();
  rec.text.clear();
  rec.text.shrink_to_fit();
  rec.is_empty = true;
  rec.has_text = false;
  rec.depth = 0;
  rec.hash_value = 0;
  return 0;
}

int _fill_node_struct(node_struct& rec, const pugi::xml_node& node, int64_t depth,
                      PathLink* parent_link) {
  try {
    rec.type = static_cast<int32_t>(node.type());
    PathLink* link = nullptr;
    if (node) {
      if (node.type() == pugi::node_document) {
        link = nullptr;  // the document node has an empty path
      } else if (parent_link) {
        link = PathLink::make(parent_link, node.name());
      } else {
        // Build the chain of the ancestors (the document node included) once.
        std::vector<pugi::xml_node> chain;
        for (pugi::xml_node n = node; n; n = n.parent()) chain.push_back(n);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          PathLink* next = PathLink::make(link, it->name());
          PathLink::release(link);
          link = next;
        }
      }
    }
    PathLink::release(rec.path);
    rec.path = link;
    rec.is_empty = node.empty();
    rec.hash_value = node.hash_value();
    rec.depth = depth;
    pugi::xml_node first = node.first_child();
    rec.has_text = node && first && first.type() == pugi::node_pcdata;
    if (rec.has_text) {
      rec.text.assign(node.text().get());
    } else {
      rec.text.clear();
    }
    if (rec.attribute_map) rec.attribute_map->clear();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      if (!rec.attribute_map) rec.attribute_map = std::make_unique<cpp_string_map>();
      rec.attribute_map->insert_or_assign(std::string(a.name()), std::string(a.value()));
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

PyObject* decode_utf8(const std::string& bytes) {
  if (bytes.empty()) return PyUnicode_FromStringAndSize(nullptr, 0);
  return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
}

PyObject* _attribute_map_to_dict(cpp_string_map& attributes) {
  PyObject* dict = PyDict_New();
  if (!dict) {
    add_traceback("pugixml_cython.pugixml._attribute_map_to_dict", __LINE__);
    return nullptr;
  }
  for (const auto& [key, value] : attributes) {
    PyObject* v = decode_utf8(value);
    if (!v) goto fail;
    PyObject* k = decode_utf8(key);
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

}  // namespace pxml
