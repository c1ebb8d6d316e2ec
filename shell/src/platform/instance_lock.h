#pragma once
// A lock that one process holds at a time: taken without waiting, held until it is destroyed or
// the process ends (however it ends). The lock and the socket of the single instance are trusted
// only where no other user can reach them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/folder_trust.h"

namespace veltrane::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // True when this process holds the lock now (taken now or earlier).
  virtual bool try_take() = 0;
};

// Opens (creating it, readable by the user alone) the lock file at `path`; null with the refusal
// when it cannot be opened, or when it is not a file of this user's that only this user can write
// (another user could hold it, or put it in the way). Whatever else is at the name is left there.
std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, Untrusted* refusal);

// Whether the process at the other end of the connected local socket `fd` runs as this user.
bool peer_is_this_user(std::intptr_t fd);

}  // namespace veltrane::platform
