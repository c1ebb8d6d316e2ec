#pragma once
// The environment of the programs this process starts itself (the service's launcher, a browser,
// an installer, this program run again): ours, less what was set only for the web engine's own
// processes (see Memory::bound_engine_heaps).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane::platform {

// Entries of the form "KEY=value": ours as the user gave them, with `extra` set over them.
std::vector<std::string> program_environment(const std::vector<std::pair<std::string, std::string>>& extra = {});

// Pointers into `entries`, ending with a null one, as posix_spawn and exec take them.
std::vector<char*> environment_pointers(std::vector<std::string>& entries);

// The allocator settings (GLIBC_TUNABLES) the engine's processes run with: the user's own
// (`user`, "name=value" items joined by ':') with the heap's bounds added where the user set none.
std::string with_engine_heap_bounds(std::string_view user);

// The variable that holds them.
inline constexpr const char* kHeapTunables = "GLIBC_TUNABLES";

// Called once the bounds are set in our environment: `user` is the value before (absent when
// there was none), which programs we start take back.
void remember_user_heap_tunables(const char* user);

}  // namespace veltrane::platform
