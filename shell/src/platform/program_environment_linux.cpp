#include "platform/program_environment_linux.h"

#include <algorithm>
#include <mutex>
#include <optional>

extern char** environ;

namespace veltrane::platform {

namespace {

// What the engine's processes keep of the memory they free. By default the allocator raises the
// size it maps on its own after each large block freed (up to 32 MiB) and gives a heap's free top
// back only past twice that, and each thread that allocates at once may get a heap of its own that
// keeps its own free pages: a renderer that lays a page out for hours keeps most of its peaks.
// Fixed at the allocator's starting values, a freed large block goes back at once and a heap's
// free top past 128 KiB is given back; two heaps serve the threads of a process. (A sermon's soak
// of 2,000 verses: the console's renderer wrote 48 → 65 MiB from verse 500 to 2,000 by default,
// 42 → 49 MiB with these; either alone kept about half of the difference.)
constexpr std::pair<std::string_view, std::string_view> kEngineHeapBounds[] = {
    {"glibc.malloc.mmap_threshold", "131072"},
    {"glibc.malloc.trim_threshold", "131072"},
    {"glibc.malloc.arena_max", "2"},
};

struct UserTunables {
  std::mutex mutex;
  bool set = false;              // the bounds were put in our environment
  std::optional<std::string> value;
};

UserTunables& user_tunables() {
  static UserTunables tunables;
  return tunables;
}

std::string_view name_of(std::string_view item) { return item.substr(0, item.find('=')); }

}  // namespace

std::string with_engine_heap_bounds(std::string_view user) {
  std::string out;
  std::vector<std::string_view> names;
  for (std::size_t start = 0; start < user.size();) {
    std::size_t end = user.find(':', start);
    if (end == std::string_view::npos) end = user.size();
    const std::string_view item = user.substr(start, end - start);
    if (!item.empty()) {
      if (!out.empty()) out += ':';
      out += item;
      names.push_back(name_of(item));
    }
    start = end + 1;
  }
  for (const auto& [name, value] : kEngineHeapBounds) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (!out.empty()) out += ':';
    out.append(name).append("=").append(value);
  }
  return out;
}

void remember_user_heap_tunables(const char* user) {
  UserTunables& tunables = user_tunables();
  std::lock_guard<std::mutex> lock(tunables.mutex);
  tunables.set = true;
  tunables.value = user ? std::optional<std::string>(user) : std::nullopt;
}

std::vector<std::string> program_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  bool bounded = false;
  std::optional<std::string> user;
  {
    UserTunables& tunables = user_tunables();
    std::lock_guard<std::mutex> lock(tunables.mutex);
    bounded = tunables.set;
    user = tunables.value;
  }
  std::vector<std::pair<std::string, std::string>> over = extra;
  const auto asked = [&over](const std::string& key) {
    return std::any_of(over.begin(), over.end(), [&key](const auto& kv) { return kv.first == key; });
  };
  // Ours carries the engine's bounds: the user's value goes back in its place, or none.
  if (bounded && user && !asked(kHeapTunables)) over.emplace_back(kHeapTunables, *user);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('='));
    if (asked(key) || (bounded && key == kHeapTunables)) continue;
    env.push_back(entry);
  }
  for (const auto& [key, value] : over) env.push_back(key + "=" + value);
  return env;
}

std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  pointers.reserve(entries.size() + 1);
  for (auto& e : entries) pointers.push_back(e.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace veltrane::platform
