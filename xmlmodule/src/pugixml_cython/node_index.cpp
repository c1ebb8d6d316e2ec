#include "node_index.h"

#include <new>

namespace pxml {

namespace {

// The index gives up when its tables would hold more than this many slots per entry (on top of
// a small allowance for the first buckets): the benchmark's document comes out under two.
constexpr uint64_t kSlotsPerEntry = 16;
constexpr uint64_t kSlotAllowance = 16 * 1024;

size_t directory_position(uint64_t id, size_t mask) {
  return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

void NodeIndex::reset() {
  std::vector<DirectoryEntry>().swap(directory_);
  std::vector<std::unique_ptr<PyObject*[]>>().swap(buckets_);
  entries_ = 0;
  gave_up_ = false;
  filled_ = found_ = ahead_ = Recent{};
  dict_ = nullptr;
  version_ = 0;
}

PyObject** NodeIndex::bucket(uint64_t id, bool create) {
  if (!directory_.empty()) {
    size_t mask = directory_.size() - 1;
    for (size_t i = directory_position(id, mask);; i = (i + 1) & mask) {
      DirectoryEntry& entry = directory_[i];
      if (!entry.slots) break;
      if (entry.id == id) return entry.slots;
    }
  }
  if (!create) return nullptr;
  if ((buckets_.size() + 1) * kBucketSize > kSlotsPerEntry * (entries_ + 1) + kSlotAllowance) {
    return nullptr;
  }
  if (2 * (buckets_.size() + 1) > directory_.size()) grow_directory();
  std::unique_ptr<PyObject*[]> fresh(new PyObject*[kBucketSize]());
  PyObject** slots = fresh.get();
  buckets_.push_back(std::move(fresh));
  size_t mask = directory_.size() - 1;
  size_t i = directory_position(id, mask);
  while (directory_[i].slots) i = (i + 1) & mask;
  directory_[i] = {id, slots};
  return slots;
}

void NodeIndex::grow_directory() {
  std::vector<DirectoryEntry> old;
  old.swap(directory_);
  directory_.assign(old.empty() ? 64 : 2 * old.size(), DirectoryEntry{0, nullptr});
  size_t mask = directory_.size() - 1;
  for (const DirectoryEntry& entry : old) {
    if (!entry.slots) continue;
    size_t i = directory_position(entry.id, mask);
    while (directory_[i].slots) i = (i + 1) & mask;
    directory_[i] = entry;
  }
}

bool NodeIndex::add(uint64_t key, PyObject* element) {
  if (gave_up_) return false;
  uint64_t id = key >> kBucketBits;
  if (id != filled_.id || !filled_.slots) {
    filled_.slots = nullptr;
    try {
      filled_.slots = bucket(id, true);
    } catch (const std::bad_alloc&) {
      // The dict still answers every lookup; the index is only a faster way to the same answer.
    }
    filled_.id = id;
    if (!filled_.slots) {
      reset();
      gave_up_ = true;
      return false;
    }
  }
  PyObject*& slot = filled_.slots[key & (kBucketSize - 1)];
  entries_ += slot == nullptr;
  slot = element;
  return true;
}

void NodeIndex::seal(PyObject* dict) {
  if (gave_up_) return;
  dict_ = dict;
  version_ = reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

}  // namespace pxml
