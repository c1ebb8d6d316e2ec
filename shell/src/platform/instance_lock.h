#pragma once
// A lock that one process holds at a time: taken without waiting, held until it is destroyed or
// the process ends (however it ends). The lock and the socket of the single instance are trusted
// only where no other user can reach them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // True when this process holds the lock now (taken now or earlier).
  virtual bool try_take() = 0;
};

// Opens (creating it, readable by the user alone) the lock file at `path`; null with the reason in
// `error` when it cannot be opened, or when it is not a file of this user's that only this user can
// write (another user could hold it, or put it in the way).
std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, std::string* error);

// Why another user could reach what this user keeps in `folder` (take a name there first, or move
// an entry away), said of the folder ("belongs to another user …"); nothing when the folder belongs to this user (or the system) and no one else can
// write in it, or when it is sticky (anyone may add entries, but only their owners move them).
std::optional<std::string> folder_open_to_others(const std::filesystem::path& folder);

// Whether the process at the other end of the connected local socket `fd` runs as this user.
bool peer_is_this_user(std::intptr_t fd);

}  // namespace veltrane::platform
