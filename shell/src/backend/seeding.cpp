/*
 * Copies the shipped seed folder into the data directory without overwriting anything.
 * seed_data_dir makes the private data folder, lists the seed folder's top-level entries and runs
 * copy_dir_recursive for each on its own thread. Each thread's result goes into a vector slot
 * indexed by its entry. Files are copied under a hidden temporary name and moved in only if the
 * destination is still absent. The shared atomic byte counter feeds one timing line, and failures
 * end up only as a warning.
 */
#include "backend/seeding.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>


namespace veltrane::backend {
namespace fs = std::filesystem;

namespace {

std::string failure(const fs::path& path, const std::error_code& ec) {
  return path.string() + ": " + ec.message();
}

// Puts the finished temporary file in place unless something got there first.
// True when it was placed; false (temporary removed) when the destination already existed.
bool place_without_replacing(const fs::path& temporary, const fs::path& destination,
                             std::error_code& ec, platform::Files& files) {
  // Zero means placed. EEXIST means another copy got there first, which is not a failure, so ec
  // stays clear and the caller returns nothing.
  const int code = files.move_without_replacing(temporary, destination);
  if (code == 0) return true;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  if (code != EEXIST) ec = std::error_code(code, std::generic_category());
  return false;
}

}  // namespace

std::optional<std::string> copy_dir_recursive(const fs::path& source, const fs::path& destination,
                                              std::atomic<std::uint64_t>& copied, platform::Files& files) {
  std::error_code ec;
  const auto status = fs::status(source, ec);
  // A source that cannot be stat'ed is treated as nothing to copy, not as a failure.
  if (ec) return std::nullopt;

  if (fs::is_directory(status)) {
    fs::create_directories(destination, ec);
    if (ec) return failure(destination, ec);
    fs::directory_iterator it(source, ec);
    if (ec) return failure(source, ec);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (auto error = copy_dir_recursive(it->path(), destination / it->path().filename(), copied, files)) {
        return error;
      }
    }
    // An error from increment ends the walk and is reported here.
    if (ec) return failure(source, ec);
    return std::nullopt;
  }

  // Any existing destination, even a symlink, counts as done and is left untouched.
  if (fs::exists(fs::symlink_status(destination, ec))) return std::nullopt;  // never overwrite
  // A copy cut short leaves only this temporary name behind, never a half file under the real one.
  const fs::path temporary =
      destination.parent_path() / ("." + destination.filename().string() + ".seed-partial");
  // Overwriting lets a temporary left by an interrupted earlier run be replaced.
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return failure(source, ec);
  }
  const auto size = fs::file_size(temporary, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return failure(temporary, ec);
  }
  if (!place_without_replacing(temporary, destination, ec, files)) {
    return ec ? std::optional<std::string>(failure(destination, ec)) : std::nullopt;
  }
  // Only files actually placed add to the byte count.
  copied += size;
  return std::nullopt;
}

void seed_data_dir(const fs::path& resources, const fs::path& data_dir, const Log& log, platform::Files& files,
                   platform::Threads& threads) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path source = resources / kSeedFolderName;
  std::error_code ec;
  // The comma runs status, then tests ec. A missing seed folder skips seeding with an info line.
  if (static_cast<void>(fs::status(source, ec)), ec) {
    log(LogLevel::Info, "No veltrane-data/ in Resources/; skipping seed");
    return;
  }

  std::optional<std::string> error;
  std::atomic<std::uint64_t> copied{0};
  std::vector<std::thread> workers;
  std::vector<std::optional<std::string>> results;
  std::vector<fs::path> entries;
  bool listed = false;

  if (auto failed = platform::make_private_folders(data_dir)) {
    error = *failed;
  } else {
    fs::directory_iterator it(source, ec);
    // Listing stops at the first error. The partial list is then discarded because listed stays
    // false.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    if (ec) {
      error = failure(source, ec);
    } else {
      listed = true;
    }
  }

  if (listed) {
    results.resize(entries.size());
    workers.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Capturing by reference is sound because every worker is joined below before these locals
      // go away. results is sized up front, so each thread writes only its own slot.
      workers.push_back(threads.start([&, i] {
        try {
          results[i] = copy_dir_recursive(entries[i], data_dir / entries[i].filename(), copied, files);
        } catch (...) {
          // The exception becomes failure text instead of escaping the thread.
          results[i] = "seed thread panicked";
        }
      }));
    }
    // Joins in entry order, so the lowest-indexed failing entry wins, not the first to fail in
    // time.
    for (std::size_t i = 0; i < workers.size(); ++i) {
      workers[i].join();
      if (!error && results[i]) error = results[i];
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // The timing line is written only when the seed folder was listed.
    log(LogLevel::Info, "startup_perf stage=seed_data_dir bytes=" + std::to_string(copied.load()) +
                            " ms=" + std::to_string(ms) + " src=" + source.string() +
                            " dst=" + data_dir.string());
  }
  if (error) {
    // Seeding never stops start-up; errors end here as a warning.
    log(LogLevel::Warn, "seed_data_dir failed: " + *error + " \xE2\x80\x94 backend may not start cleanly");
  }
}

}  // namespace veltrane::backend
