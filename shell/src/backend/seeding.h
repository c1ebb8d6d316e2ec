#pragma once
// Seeding the application data directory from the "veltrane-data" folder shipped beside the
// program. Existing files are never overwritten, so the user's data survives every start.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/log.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace veltrane::backend {

inline constexpr const char* kSeedFolderName = "veltrane-data";

// Copies `resources`/veltrane-data into `data_dir`, one thread of `threads` per top-level entry.
// Failures are logged, never passed on.
void seed_data_dir(const std::filesystem::path& resources, const std::filesystem::path& data_dir,
                   const Log& log, platform::Files& files, platform::Threads& threads);

// Copies `source` (a file or a folder tree) to `destination`, skipping every file that already
// exists there, and adds the bytes copied to `copied`. A missing source copies nothing.
// Each file is written under a temporary name beside its destination and moved into place unless
// something got there first (a copy of its own is then dropped). Returns the first failure's text,
// or nothing.
std::optional<std::string> copy_dir_recursive(const std::filesystem::path& source,
                                   const std::filesystem::path& destination,
                                   std::atomic<std::uint64_t>& copied, platform::Files& files);

}  // namespace veltrane::backend
