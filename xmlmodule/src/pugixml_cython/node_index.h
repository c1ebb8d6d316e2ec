// A native copy of a Document's hash map (Element by node hash value), so that a search finds
// each match's Element with one array read instead of making an int and probing the dict.
//
// The hash values of one parsed document are the parser's node addresses divided by the node
// size, so they come in dense runs. The index keeps one table of Element pointers (a bucket)
// for each aligned run of kBucketSize values that holds an entry, found through a small
// directory. When the values turn out too scattered for that to pay, the index gives up and the
// dict alone answers.
//
// The index holds no references: it answers only for the dict it was filled beside, and only
// while that dict is unchanged (the version tag of Python 3.11's dicts moves with every change),
// so every Element it points to is one the dict holds.
#pragma once

#include "common.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pxml {

class NodeIndex {
 public:
  // Forgets every entry and frees the tables.
  void reset();
  // Records `element` under `key`, replacing an earlier entry of the same key, as the dict does.
  // Called for every entry the dict receives while it is filled; false once the index has given
  // up (it then stays empty until the next reset).
  bool add(uint64_t key, PyObject* element);
  // Ends a fill: from now on the index answers for `dict` as it is at this moment.
  void seal(PyObject* dict);
  // Whether the index answers for `dict` (the dict it was filled beside, unchanged since).
  bool serves(PyObject* dict) const {
    return dict_ && dict == dict_ &&
           reinterpret_cast<PyDictObject*>(dict)->ma_version_tag == version_;
  }
  // The Element recorded under `key` (borrowed), or null when there is none.
  PyObject* find(uint64_t key) { return find(key, found_); }
  // Starts loading the Element under `key` into the cache, for a lookup soon after. It keeps
  // a bucket of its own at hand, so lookups and look-aheads in two places do not compete.
  void prefetch(uint64_t key, PyObject* dict) {
    if (!serves(dict)) return;
    if (PyObject* element = find(key, ahead_)) __builtin_prefetch(element, 1);
  }

 private:
  static constexpr unsigned kBucketBits = 8;
  static constexpr uint64_t kBucketSize = uint64_t{1} << kBucketBits;

  struct DirectoryEntry {
    uint64_t id;
    PyObject** slots;  // null: a free entry
  };

  // The last bucket one kind of use went to (most keys in a row fall into the same one).
  struct Recent {
    uint64_t id = 0;
    PyObject** slots = nullptr;
  };

  PyObject* find(uint64_t key, Recent& recent) {
    uint64_t id = key >> kBucketBits;
    if (id != recent.id || !recent.slots) {
      recent.slots = bucket(id, false);
      recent.id = id;
    }
    return recent.slots ? recent.slots[key & (kBucketSize - 1)] : nullptr;
  }
  // The bucket of `id`: null when there is none and `create` is false.
  PyObject** bucket(uint64_t id, bool create);
  void grow_directory();

  std::vector<DirectoryEntry> directory_;  // open addressing, a power of two long
  std::vector<std::unique_ptr<PyObject*[]>> buckets_;
  uint64_t entries_ = 0;
  bool gave_up_ = false;
  Recent filled_, found_, ahead_;
  PyObject* dict_ = nullptr;  // only compared, never dereferenced unless it is the one given
  uint64_t version_ = 0;
};

}  // namespace pxml
